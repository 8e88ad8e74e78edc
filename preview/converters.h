#pragma once
// The document converters. Each gets the file's lower-cased extension, which
// decides how the text is read.

#include <string>

#include "preview/document_view.h"

namespace pellmoor {

// Word processing: OOXML and OpenDocument in-process, doc and dot through
// catdoc, rtf as text.
class CWord : public IDocumentView {
 public:
  CWord(std::string extension, PreviewTools tools)
      : extension_(std::move(extension)), tools_(std::move(tools)) {}
  int Convert(const std::string& sourcePath, std::string* text) override;

 private:
  std::string extension_;
  PreviewTools tools_;
};

// Presentations: OOXML and OpenDocument in-process, ppt and pps through catppt.
class CPPT : public IDocumentView {
 public:
  CPPT(std::string extension, PreviewTools tools)
      : extension_(std::move(extension)), tools_(std::move(tools)) {}
  int Convert(const std::string& sourcePath, std::string* text) override;

 private:
  std::string extension_;
  PreviewTools tools_;
};

// Spreadsheets and the other office files of the list: xlsx in-process, xls
// through xls2csv, csv, ics and vcf as text, the rest through LibreOffice
// when it is installed.
class CExcel : public IDocumentView {
 public:
  CExcel(std::string extension, PreviewTools tools)
      : extension_(std::move(extension)), tools_(std::move(tools)) {}
  int Convert(const std::string& sourcePath, std::string* text) override;

 private:
  std::string extension_;
  PreviewTools tools_;
};

// The first page of a PDF rendered by "tool" and moved to PdfPagePicturePath;
// the text stays empty.
class CPDF : public IDocumentView {
 public:
  explicit CPDF(PreviewTools tools) : tools_(std::move(tools)) {}
  int Convert(const std::string& sourcePath, std::string* text) override;

 private:
  PreviewTools tools_;
};

// The listing of an archive by "Extract", from its table on.
class CZIP : public IDocumentView {
 public:
  explicit CZIP(PreviewTools tools) : tools_(std::move(tools)) {}
  int Convert(const std::string& sourcePath, std::string* text) override;

 private:
  PreviewTools tools_;
};

}  // namespace pellmoor
