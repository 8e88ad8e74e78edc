#pragma once
// What a carved file says about itself: a photo's date taken and camera, a
// song's artist and title, a document's title and last change. Carved names
// ("1234567.jpg") are short, so these texts ride in the rest of the record's
// name field, after the name's zero: they travel with the record through the
// scan log, every listing and the saved scan without a table of their own,
// and readers that stop at the zero never see them.

#include <string>

#include "engine/file_entry_record.h"

namespace pellmoor {

struct FileDetails {
  std::string taken;     // "YYYY-MM-DD HH:MM:SS" (or a shorter prefix) when the photo was taken
  std::string modified;  // the same form: when the document was last changed
  std::string camera;    // maker and model, as the camera names itself
  std::string artist;
  std::string title;

  bool empty() const {
    return taken.empty() && modified.empty() && camera.empty() && artist.empty() && title.empty();
  }
};

// Stores the texts behind the record's name, as many as fit, each cut at a
// character boundary; control characters become spaces. The name itself is
// left as it is.
void StoreFileDetails(FileEntryRecord* record, const FileDetails& details);

// The texts StoreFileDetails left in a carved file's record; empty for every
// other record and for a field whose bytes do not hold them.
FileDetails FileDetailsOf(const FileEntryRecord& record);

// "YYYY-MM-DD" of the date taken, else of the last change, when that is a
// real calendar date; empty otherwise.
std::string DetailsDay(const FileDetails& details);

// One line for a file list: "2021-05-04 10:11:12, Maker Model",
// "Artist – Title", "Title"; empty when nothing is known.
std::string DetailsLine(const FileDetails& details);

}  // namespace pellmoor
