#!/usr/bin/env python3
"""Writes office packages for the preview tests into the folder given:
real-shaped OOXML and OpenDocument parts zipped with zipfile, an archive,
and packages made to hurt (a zip bomb, one whose header lies about the size,
too many entries, entity expansion)."""
import os
import struct
import sys
import zipfile

OUT = sys.argv[1]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
X = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'office:version="1.3"')
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def write(name, parts, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(OUT, name), 'w', compression) as z:
        for part, data in parts:
            z.writestr(part, data)


def ooxml(kind, parts):
    types = HEAD + ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                    '<Default Extension="xml" ContentType="application/xml"/>'
                    '<Override PartName="/%s" ContentType="%s"/></Types>' % kind)
    return [('[Content_Types].xml', types)] + parts


def slide(texts):
    paras = ''.join('<a:p><a:r><a:rPr lang="en-GB"/><a:t>%s</a:t></a:r></a:p>' % t for t in texts)
    return HEAD + ('<p:sld %s %s><p:cSld><p:spTree><p:sp><p:txBody><a:bodyPr/>%s'
                   '</p:txBody></p:sp></p:spTree></p:cSld></p:sld>' % (A, P, paras))


def sheet(rows):
    out = []
    for r, cells in enumerate(rows, 1):
        cs = []
        for c, (kind, value) in enumerate(cells):
            ref = '%s%d' % ('ABCDEFGH'[c], r)
            if kind == 's':
                cs.append('<c r="%s" t="s"><v>%s</v></c>' % (ref, value))
            elif kind == 'inline':
                cs.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, value))
            else:
                cs.append('<c r="%s"><v>%s</v></c>' % (ref, value))
        out.append('<row r="%d">%s</row>' % (r, ''.join(cs)))
    return HEAD + '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (X, ''.join(out))


def main():
    # Slides numbered 2 and 10: their order is by number, not by name.
    write('slides.pptx', ooxml(('ppt/presentation.xml',
                                'application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml'),
                               [('ppt/slides/slide10.xml', slide(['Last slide'])),
                                ('ppt/slides/slide2.xml', slide(['First slide', 'Second line']))]))
    shared = HEAD + ('<sst %s count="2" uniqueCount="2"><si><t>Name</t></si>'
                     '<si><r><t>Pell</t></r><r><t>moor</t></r></si></sst>' % X)
    write('sheet.xlsx', ooxml(('xl/workbook.xml',
                               'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'),
                              [('xl/sharedStrings.xml', shared),
                               ('xl/worksheets/sheet1.xml',
                                sheet([[('s', 0), ('n', 42)], [('s', 1), ('inline', 'inline text')]])),
                               ('xl/worksheets/sheet2.xml', sheet([[('n', 3.5), ('s', 99)]]))]))
    ods = HEAD + ('<office:document-content %s><office:body><office:spreadsheet>'
                  '<table:table table:name="Sheet1"><table:table-row>'
                  '<table:table-cell><text:p>Alpha</text:p></table:table-cell>'
                  '<table:table-cell><text:p>7</text:p></table:table-cell>'
                  '<table:table-cell table:number-columns-repeated="1000"/></table:table-row>'
                  '<table:table-row><table:table-cell><text:p>Beta<text:s text:c="2"/>Gamma</text:p>'
                  '</table:table-cell></table:table-row></table:table>'
                  '</office:spreadsheet></office:body></office:document-content>' % ODF_NS)
    write('calc.ods', [('mimetype', 'application/vnd.oasis.opendocument.spreadsheet'),
                       ('content.xml', ods)])
    odp = HEAD + ('<office:document-content %s><office:body><office:presentation>'
                  '<draw:page draw:name="page1"><draw:frame><draw:text-box>'
                  '<text:p>Title of page one</text:p></draw:text-box></draw:frame></draw:page>'
                  '<draw:page draw:name="page2"><draw:frame><draw:text-box>'
                  '<text:p>Page two<text:tab/>tabbed</text:p></draw:text-box></draw:frame></draw:page>'
                  '</office:presentation></office:body></office:document-content>' % ODF_NS)
    write('impress.odp', [('mimetype', 'application/vnd.oasis.opendocument.presentation'),
                          ('content.xml', odp)])

    write('listing.zip', [('photos/holiday.jpg', b'\xff\xd8\xff' + b'x' * 100),
                          ('notes.txt', 'remember the milk\n')])

    doc_kind = ('word/document.xml',
                'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml')
    # 40 MiB of one paragraph: a few kilobytes deflated.
    bomb = HEAD + '<w:document %s><w:body><w:p><w:r><w:t>' % W + ' ' * (40 << 20) + '</w:t></w:r></w:p></w:body></w:document>'
    write('bomb.docx', ooxml(doc_kind, [('word/document.xml', bomb)]))
    write('liar.docx', ooxml(doc_kind, [('word/document.xml', bomb)]))
    lie_about_size(os.path.join(OUT, 'liar.docx'), 'word/document.xml', 1000)

    with zipfile.ZipFile(os.path.join(OUT, 'crowded.docx'), 'w', zipfile.ZIP_STORED) as z:
        for i in range(10001):
            z.writestr('word/media/p%d.xml' % i, '')

    laughs = ('<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "hahahahahahahahahaha">'
              + ''.join('<!ENTITY %s "%s">' % (chr(ord('b') + i), ('&%s;' % chr(ord('a') + i)) * 10)
                        for i in range(9))
              + ']><w:document %s><w:body><w:p><w:r><w:t>before &j; after</w:t></w:r></w:p>'
                '</w:body></w:document>' % W)
    write('laughs.docx', ooxml(doc_kind, [('word/document.xml', laughs)]))


def lie_about_size(path, part, size):
    """Writes `size` as the inflated size of `part` in both headers."""
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(part)
    data = bytearray(open(path, 'rb').read())
    struct.pack_into('<I', data, info.header_offset + 22, size)
    central = data.rfind(b'PK\x01\x02')
    while central >= 0:
        name_len = struct.unpack_from('<H', data, central + 28)[0]
        if data[central + 46:central + 46 + name_len].decode() == part:
            struct.pack_into('<I', data, central + 24, size)
        central = data.rfind(b'PK\x01\x02', 0, central)
    open(path, 'wb').write(bytes(data))


main()
