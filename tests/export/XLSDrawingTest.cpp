// Pictures in .xls workbooks: the picture files read for their size, the
// placement over columns and rows, the drawing records read back as an
// Office Drawing tree, and LibreOffice showing the pictures of a saved file.

#include "XLSDrawing.h"

#include "Exception.h"
#include "Judges.h"
#include "TestSupport.h"
#include "XLSFile.h"
#include "XLSUtils.h"
#include "XlsRecords.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

namespace {

// The upper left quarter is yellow and the rest has the given colour, so the picture is not one
// flat area. The painter must end before the image is saved. A missing image format plugin shows
// up as a failed expectation here.
QByteArray imageBytes(int width, int height, const char* format, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::yellow);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray segment(uint8_t marker, const QByteArray& body)
{
    // A JPEG segment's length counts its own two bytes but not the marker, and is stored high byte
    // first: a body of 20 bytes gives 22, written 00 16.
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF") + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// A frame header of 8-bit samples and one component.
QByteArray frameHeader(uint8_t marker, int height, int width)
{
    // The height comes before the width, both high byte first: 300 by 400 is written 01 2C 01 90.
    // The last four bytes are the number of components and the one component's id, sampling
    // factors and quantization table.
    return segment(marker, QByteArray(1, 8) + char(height >> 8) + char(height & 0xFF) + char(width >> 8) +
                               char(width & 0xFF) + QByteArray::fromHex("01011100"));
}

// The JPEG file with its JFIF segment replaced by an Exif one, as cameras
// write them.
QByteArray asExif(const QByteArray& jfif)
{
    // Relies on the JFIF segment following the two start bytes directly: its marker is at 2 and
    // its length at 4. The length counts from 4 on, so a length of 16 puts the rest of the file at
    // 20.
    const int app0Length = (uchar(jfif[4]) << 8) | uchar(jfif[5]);
    // The size 6 is given because the text would otherwise end at its first null. The bytes after
    // it are a little-endian TIFF header whose directory, at offset 8, has no entries.
    const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + QByteArray::fromHex("49492a00080000000000"));
    return jfif.left(2) + exif + jfif.mid(4 + app0Length);
}

// One Office Drawing record and what it holds.
struct Escher {
    // The low four bits of verInstance are the version, the upper twelve the instance, whose
    // meaning depends on the record type.
    uint16_t verInstance = 0, type = 0;
    QByteArray data;
    // Filled only for containers; for other records the content stays in data as raw bytes.
    std::vector<Escher> children;

    int instance() const { return verInstance >> 4; }
    // Searches depth first in file order and tests a child before what it holds; the record it is
    // called on is not tested itself. The pointer leads into this tree and is valid only as long
    // as the tree is. Null when there is no such record.
    const Escher* find(uint16_t t) const
    {
        for (const Escher& c : children) {
            if (c.type == t)
                return &c;
            if (const Escher* inner = c.find(t))
                return inner;
        }
        return nullptr;
    }
    // Appends in file order without clearing the list, and looks inside matches too. Tests rely on
    // the order to pair shapes with their pictures.
    void findAll(uint16_t t, std::vector<const Escher*>& out) const
    {
        for (const Escher& c : children) {
            if (c.type == t)
                out.push_back(&c);
            c.findAll(t, out);
        }
    }
    // Borrows the number readers of the workbook records. Offsets count from the start of the
    // content, after the 8-byte header.
    uint32_t u32(int at) const { return xlstest::Record{0, data, 0}.u32(at); }
    uint16_t u16(int at) const { return xlstest::Record{0, data, 0}.u16(at); }
};

// Parses records end to end; a container's length must be exactly that of
// the records inside it.
bool parseEscher(const QByteArray& bytes, std::vector<Escher>& out)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (at + 8 > bytes.size())
            return false;
        const xlstest::Record header{0, bytes.mid(at, 8), 0};
        Escher e;
        e.verInstance = header.u16(0);
        e.type = header.u16(2);
        const uint32_t length = header.u32(4);
        // The length does not include the header. It is widened before the sum, so a huge value is
        // refused instead of wrapping round to a small one.
        if (at + 8 + qsizetype(length) > bytes.size())
            return false;
        e.data = bytes.mid(at + 8, length);
        // Version F marks a container, and only those are taken apart. A picture's entry in the
        // store is not one, so the record inside it stays raw and a test must parse it separately.
        if ((e.verInstance & 0xF) == 0xF && !parseEscher(e.data, e.children))
            return false;
        out.push_back(std::move(e));
        at += 8 + length;
    }
    return true;
}

// The drawing group and each sheet's drawing of a saved workbook, with the
// OBJ records and the record order around them.
struct Drawings {
    // Stays as constructed, with type 0, when the workbook does not yield exactly one top record
    // for the group.
    Escher group;
    // Keyed by the sheet's index from 0. A sheet without a drawing has no entry, which the tests
    // check by count.
    std::map<int, Escher> sheets;
    std::map<int, int> objects;
    std::vector<uint16_t> globalIds;
    std::map<int, std::vector<uint16_t>> sheetIds;
    // The payload size of each record the group is spread over, in file order.
    std::vector<qsizetype> groupRecords;
};

Drawings drawingsOf(TXLSFile& file)
{
    Drawings d;
    QByteArray group;
    std::map<int, QByteArray> sheets;
    // Stays at -1 for the records before the first worksheet, which are the workbook's globals.
    int sheet = -1;
    bool inGroup = false;
    for (const xlstest::Record& r : xlstest::recordsOf(file)) {
        // The beginning-of-file record also opens the globals; the type 0010 picks out worksheets,
        // so the index advances once per sheet.
        if (r.id == 0x0809 && r.u16(2) == 0x0010)
            ++sheet;
        (sheet < 0 ? d.globalIds : d.sheetIds[sheet]).push_back(r.id);
        // A CONTINUE record extends whatever comes before it, so it belongs to the group only
        // directly after another piece of the group. Any other record ends the run.
        if (r.id == 0x00EB || (inGroup && r.id == 0x003C)) {
            group += r.payload;
            d.groupRecords.push_back(r.payload.size());
            inGroup = true;
            continue;
        }
        inGroup = false;
        // A sheet's drawing can be spread over several records with OBJ records between them. The
        // lengths inside only add up once the pieces are joined, so parsing waits until after the
        // loop.
        if (r.id == 0x00EC)
            sheets[sheet] += r.payload;
        if (r.id == 0x005D) {
            EXPECT_EQ(r.payload.size(), 38);
            EXPECT_EQ(r.u16(4), 8) << "a picture object";
            // The first lookup creates a count of 0, so the first object of a sheet must have the
            // number 1. Sheets without objects never get an entry.
            EXPECT_EQ(r.u16(6), d.objects[sheet] + 1) << "objects numbered from 1";
            d.objects[sheet] += 1;
        }
    }
    std::vector<Escher> top;
    EXPECT_TRUE(parseEscher(group, top)) << "the drawing group's lengths do not add up";
    if (top.size() == 1)
        d.group = top[0];
    for (auto& [index, bytes] : sheets) {
        std::vector<Escher> parsed;
        EXPECT_TRUE(parseEscher(bytes, parsed)) << "sheet " << index << ": the drawing's lengths do not add up";
        EXPECT_EQ(parsed.size(), 1u) << "one drawing container per sheet";
        if (!parsed.empty())
            d.sheets[index] = parsed[0];
    }
    return d;
}

struct Anchor {
    int firstCol, firstRow, lastCol, lastColOffset, lastRow, lastRowOffset;
    // Lets whole lists of anchors be compared in one expectation.
    bool operator==(const Anchor&) const = default;
};

std::vector<Anchor> anchorsOf(const Escher& drawing)
{
    std::vector<const Escher*> found;
    // F010 is the client anchor. The offsets of the start corner, at 4 and 8, are not read, so
    // comparing anchors says nothing about them. The end offsets are in 1/1024 of a column's width
    // and 1/256 of a row's height.
    drawing.findAll(0xF010, found);
    std::vector<Anchor> out;
    for (const Escher* a : found)
        out.push_back({a->u16(2), a->u16(6), a->u16(10), a->u16(12), a->u16(14), a->u16(16)});
    return out;
}

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as Anchor;
// without it a failure would show plain bytes.
void PrintTo(const Anchor& a, std::ostream* os)
{
    *os << "cols " << a.firstCol << ".." << a.lastCol << "+" << a.lastColOffset << ", rows " << a.firstRow << ".."
        << a.lastRow << "+" << a.lastRowOffset;
}

// An empty result means that nothing was thrown. Exceptions of other types are not caught and fail
// the test.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

} // namespace

TEST(Pictures, FilesAreReadForTheirKindAndSize)
{
    const QByteArray jfif = imageBytes(120, 45, "JPG");
    const QByteArray png = imageBytes(33, 7, "PNG");
    const QByteArray bmp = imageBytes(21, 9, "BMP");
    // The Exif case below is built by cutting out the JFIF segment, so the encoder must really
    // have written one first.
    ASSERT_TRUE(jfif.mid(6, 4) == "JFIF" && bmp.startsWith("BM"));
    QByteArray topDown = bmp;
    // In a bitmap a negative height means that the rows are stored from the top down. The field is
    // at 22: 14 bytes of file header and 8 into the info header. The size read must still be 9.
    const int32_t negative = -9;
    std::memcpy(topDown.data() + 22, &negative, 4);
    // Before the frame header: Huffman tables (FF C4) and arithmetic coding
    // conditions (FF CC), whose markers share the frame headers' range.
    const QByteArray tablesFirst = QByteArray::fromHex("ffd8") + segment(0xC4, QByteArray(20, '\x01')) +
                                   segment(0xCC, QByteArray(2, '\x01')) + frameHeader(0xC2, 300, 400) +
                                   QByteArray::fromHex("ffd9");

    // Widths and heights differ in all cases, so swapping them would show. Only the bitmaps lose
    // bytes: the 14 of the file header, since the workbook stores the picture without it.
    const struct {
        const char* what;
        QByteArray file;
        uint8_t kind;
        int width, height;
        QByteArray data;
    } cases[] = {
        {"JFIF, embedded whole", jfif, TBLIPRecord::JPEG, 120, 45, jfif},
        {"Exif", asExif(jfif), TBLIPRecord::JPEG, 120, 45, asExif(jfif)},
        {"tables before the frame header", tablesFirst, TBLIPRecord::JPEG, 400, 300, tablesFirst},
        {"PNG, embedded whole", png, TBLIPRecord::PNG, 33, 7, png},
        {"a bitmap, embedded without its file header", bmp, TBLIPRecord::DIB, 21, 9, bmp.mid(14)},
        {"a bitmap stored top-down", topDown, TBLIPRecord::DIB, 21, 9, topDown.mid(14)},
    };
    for (const auto& c : cases) {
        TBLIPRecord blip;
        ASSERT_NO_THROW(ReadPictureData(c.file, blip)) << c.what;
        EXPECT_EQ(blip.Kind, c.kind) << c.what;
        EXPECT_EQ(blip.Width, c.width) << c.what;
        EXPECT_EQ(blip.Height, c.height) << c.what;
        EXPECT_TRUE(blip.Data == c.data) << c.what;
    }

    // The messages separate two situations: a file whose kind is recognised but which is damaged,
    // and one whose kind is not. Two bytes "BM" are too few to count as a bitmap and fall under
    // the second. The GIF gives its length because it contains null bytes.
    const struct {
        const char* what;
        QByteArray file;
        const char* message;
    } refused[] = {
        {"a JPEG that ends before its frame header", jfif.left(jfif.indexOf("\xFF\xC0", 2)), "Invalid JPEG file format"},
        {"a JPEG whose scan comes before any frame header",
         QByteArray::fromHex("ffd8") + segment(0xDA, QByteArray(10, '\x01')) + frameHeader(0xC0, 5, 5),
         "Invalid JPEG file format"},
        {"a JPEG frame of height 0", QByteArray::fromHex("ffd8") + frameHeader(0xC0, 0, 5), "Invalid JPEG file format"},
        {"a JPEG segment length pointing nowhere", QByteArray::fromHex("ffd8ffe0ffff0000000000"),
         "Invalid JPEG file format"},
        {"a PNG without its header chunk", png.left(8) + QByteArray::fromHex("0000000d49444154") + png.mid(16),
         "Invalid PNG file format"},
        {"a PNG cut short", png.left(20), "Invalid PNG file format"},
        {"a bitmap cut short", bmp.left(20), "Invalid bitmap file format"},
        {"a GIF", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00", 12), "Unsupported image file format"},
        {"a few bytes", QByteArray("BM"), "Unsupported image file format"},
        {"nothing", QByteArray(), "Unsupported image file format"},
    };
    for (const auto& r : refused) {
        TBLIPRecord blip;
        EXPECT_EQ(messageOf([&] { ReadPictureData(r.file, blip); }), QString::fromLatin1(r.message)) << r.what;
    }

    qztest::TempDir dir;
    TBLIPRecord missing;
    // ReadPictureFile takes the path from the record it also fills, and its message names that
    // path.
    missing.FileName = dir.file(QStringLiteral("gone.jpg"));
    EXPECT_EQ(messageOf([&] { ReadPictureFile(missing); }),
              QStringLiteral("Image file \"%1\" does not exists").arg(missing.FileName));
    TBLIPRecord onDisk;
    onDisk.FileName = dir.write(QStringLiteral("p.png"), png);
    ReadPictureFile(onDisk);
    EXPECT_EQ(onDisk.Width, 33);
}

TEST(Pictures, PlacedOverColumnsAndRowsByTheirSize)
{
    qztest::TempDir dir;
    const QString wide = dir.write(QStringLiteral("wide.bmp"), imageBytes(100, 40, "BMP"));
    // 128 by 34 pixels is exactly two columns of 64 and two rows of 17.
    const QString exact = dir.write(QStringLiteral("exact.png"), imageBytes(128, 34, "PNG"));
    TXLSFile file;
    TSheet* sheet = file.Workbook.Sheets.Items(0);
    sheet->Cells.Cell(0, 0)->SetValue(Variant(1.0));
    // The numbers are first column, first row, last column, last row; -1 leaves the end to the
    // size of the picture.
    sheet->Images.Add({wide, 0, 0, -1, -1});
    // Ends exactly at a border: the start of the next column and row.
    sheet->Images.Add({exact, 0, 0, -1, -1});
    // Given ends: the picture covers them whole.
    sheet->Images.Add({wide, 3, 5, 4, 9});
    // Over a wider column.
    sheet->Columns.Column(7)->SetWidth(80);
    // Column 7 is now 80 pixels wide, so 20 of the 100 reach into column 8. The pictures added
    // before lie over columns 0 to 4 and are not affected.
    sheet->Images.Add({wide, 7, 2, -1, -1});

    const Drawings d = drawingsOf(file);
    ASSERT_EQ(d.sheets.count(0), 1u);
    const std::vector<Anchor> anchors = anchorsOf(d.sheets.at(0));
    const std::vector<Anchor> expected = {
        // 100 pixels over 64-pixel columns: 36 into column 1, 36 x 1024 / 64;
        // 40 pixels over 17-pixel rows: 6 into row 2, 6 x 256 / 17 rounded.
        {0, 0, 1, 576, 2, 90},
        {0, 0, 2, 0, 2, 0},
        {3, 5, 5, 0, 10, 0},
        // 80 + 20 of the next column: 20 x 1024 / 64.
        {7, 2, 8, 320, 4, 90},
    };
    EXPECT_EQ(anchors, expected);
}

TEST(Pictures, OneEmbeddedCopyPerFileWithItsPlacementsCounted)
{
    qztest::TempDir dir;
    // This needs a file system that tells a.jpg from A.jpg; on another one the later write would
    // replace this picture.
    const QString jpeg = dir.write(QStringLiteral("a.jpg"), asExif(imageBytes(50, 20, "JPG")));
    const QString png = dir.write(QStringLiteral("b.png"), imageBytes(30, 30, "PNG"));
    // Another file whose name differs in case only.
    const QString upper = dir.write(QStringLiteral("A.jpg"), imageBytes(64, 17, "JPG"));
    TXLSFile file;
    file.Workbook.Sheets.Add(QStringLiteral("Second"));
    file.Workbook.Sheets.Add(QStringLiteral("Third"));
    TSheet* first = file.Workbook.Sheets.Items(0);
    TSheet* third = file.Workbook.Sheets.Items(2);
    // The order of first use gives the order in the store: a.jpg is 1, b.png 2 and A.jpg 3. The
    // second placement of a.jpg, on another sheet, must raise its count instead of adding an
    // entry.
    first->Images.Add({jpeg, 0, 0, -1, -1});
    first->Images.Add({png, 2, 2, -1, -1});
    third->Images.Add({jpeg, 1, 1, -1, -1});
    third->Images.Add({upper, 4, 4, -1, -1});

    const Drawings d = drawingsOf(file);
    EXPECT_EQ(d.group.type, 0xF000);
    const Escher* fdgg = d.group.find(0xF006);
    ASSERT_NE(fdgg, nullptr);
    // The largest shape id, the clusters, the shapes and the drawings
    // (sheets 0 and 2, with their two pictures and group shape each).
    EXPECT_EQ(fdgg->u32(0), 3u * 1024 + 2);
    // Two clusters are in use, and the field holds one more than that.
    EXPECT_EQ(fdgg->u32(4), 3u);
    EXPECT_EQ(fdgg->u32(8), 6u);
    EXPECT_EQ(fdgg->u32(12), 2u);
    // The cluster table starts at 16 with eight bytes per entry. Each begins with the number of
    // the drawing that owns it: 1 for sheet 0, and at 24 the 3 of sheet 2.
    EXPECT_EQ(fdgg->u32(16), 1u);
    EXPECT_EQ(fdgg->u32(24), 3u);

    std::vector<const Escher*> bse;
    d.group.findAll(0xF007, bse);
    ASSERT_EQ(bse.size(), 3u);
    const Escher* store = d.group.find(0xF001);
    // The instance of the store is the number of its entries.
    EXPECT_EQ(store->instance(), 3);
    // Kind 5 is JPEG and 6 is PNG, each with the type of the picture record embedded for it.
    const struct {
        int kind, refs;
        uint16_t blipType;
    } blips[] = {{5, 2, 0xF01D}, {6, 1, 0xF01E}, {5, 1, 0xF01D}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bse[i]->instance(), blips[i].kind) << i;
        EXPECT_EQ(uint8_t(bse[i]->data[0]), blips[i].kind) << i;
        EXPECT_EQ(bse[i]->u32(24), uint32_t(blips[i].refs)) << i;
        std::vector<Escher> inner;
        // 36 fixed bytes come before the embedded picture record, which parseEscher left raw in
        // the main pass because the entry is not a container.
        ASSERT_TRUE(parseEscher(bse[i]->data.mid(36), inner));
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].type, blips[i].blipType) << i;
        // The size given in the entry includes the 8-byte header of the picture record.
        EXPECT_EQ(bse[i]->u32(20), uint32_t(inner[0].data.size() + 8)) << i;
    }

    // Shape ids by sheet, and the pictures they show.
    for (const auto& [sheet, ids] : std::map<int, std::vector<std::pair<uint32_t, uint32_t>>>{
             {0, {{1025, 1}, {1026, 2}}}, {2, {{3073, 1}, {3074, 3}}}}) {
        SCOPED_TRACE(sheet);
        ASSERT_EQ(d.sheets.count(sheet), 1u);
        const Escher& dg = d.sheets.at(sheet);
        EXPECT_EQ(dg.type, 0xF002);
        // Numbers follow the sheet's position, not the count of drawings: sheet 2 has drawing 3
        // and ids from 3 x 1024 = 3072, and the range of sheet 1 stays unused.
        EXPECT_EQ(dg.find(0xF008)->instance(), sheet + 1);
        EXPECT_EQ(dg.find(0xF008)->u32(0), 3u);
        EXPECT_EQ(dg.find(0xF008)->u32(4), ids.back().first);
        std::vector<const Escher*> shapes, options;
        dg.findAll(0xF00A, shapes);
        dg.findAll(0xF00B, options);
        // The group shape comes first and has no options, so there are three shapes but two option
        // records, and shape i + 1 goes with options i.
        ASSERT_EQ(shapes.size(), 3u);
        EXPECT_EQ(shapes[0]->u32(0), uint32_t(sheet + 1) << 10) << "the group shape";
        ASSERT_EQ(options.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(shapes[i + 1]->u32(0), ids[i].first);
            // 4104 is the property that names the picture, marked as a reference into the store.
            // The value after it is the entry's number counted from 1, so A.jpg is 3.
            EXPECT_EQ(options[i]->u16(0), 0x4104);
            EXPECT_EQ(options[i]->u32(2), ids[i].second);
        }
        EXPECT_EQ(d.objects.at(sheet), 2);
    }
    EXPECT_EQ(d.sheets.count(1), 0u) << "a sheet without pictures has no drawing";
    EXPECT_EQ(d.objects.count(1), 0u);

    // The drawing group follows the names, the sheets' drawings their cells.
    const auto& g = d.globalIds;
    const auto group = std::find(g.begin(), g.end(), 0x00EB);
    ASSERT_NE(group, g.end());
    // Holds only while the group fits into one record, as it does with these small pictures;
    // otherwise a CONTINUE record would come next.
    EXPECT_EQ(*(group + 1), 0x01C1) << "RECALCID after the drawing group";
    const auto& s = d.sheetIds.at(0);
    const auto drawing = std::find(s.begin(), s.end(), 0x00EC);
    ASSERT_NE(drawing, s.end());
    // The first record that belongs to neither drawing nor objects must be WINDOW2.
    EXPECT_EQ(*std::find_if(drawing, s.end(), [](uint16_t id) { return id != 0x00EC && id != 0x005D; }), 0x023E);
}

TEST(Pictures, ALargeDrawingGroupContinuesInFurtherRecords)
{
    qztest::TempDir dir;
    // A bitmap of 30000 bytes: the group takes four records, all but the
    // last as full as a record may be.
    const QString big = dir.write(QStringLiteral("big.bmp"), imageBytes(100, 100, "BMP"));
    TXLSFile file;
    file.Workbook.Sheets.Items(0)->Images.Add({big, 0, 0, -1, -1});
    const Drawings d = drawingsOf(file);
    // The bitmap's entry alone has 30101 bytes of content. Three full records take 24672, and the
    // rest with the small records around it fits into the fourth.
    ASSERT_EQ(d.groupRecords.size(), 4u);
    EXPECT_EQ(d.groupRecords[0], 8224);
    EXPECT_EQ(d.groupRecords[1], 8224);
    EXPECT_EQ(d.groupRecords[2], 8224);
    std::vector<const Escher*> blips;
    d.group.findAll(0xF007, blips);
    ASSERT_EQ(blips.size(), 1u);
    // 36 fixed bytes of the entry, then 25 for the picture record: its header of 8, an identifier
    // of 16 and a tag byte. The bitmap follows without its 14-byte file header.
    EXPECT_EQ(blips[0]->data.size(), 36 + 25 + (imageBytes(100, 100, "BMP").size() - 14));
}

TEST(Pictures, AMissingPictureFailsTheSaveAndKeepsTheOldFile)
{
    qztest::TempDir dir;
    // The old content is the thing at stake: the save must fail before it has touched the target.
    const QString target = dir.write(QStringLiteral("book.xls"), "old");
    TXLSFile file;
    file.Workbook.Sheets.Items(0)->Images.Add({dir.file(QStringLiteral("none.png")), 0, 0, -1, -1});
    EXPECT_EQ(messageOf([&] { file.SaveToFile(target); }),
              QStringLiteral("Image file \"%1\" does not exists").arg(dir.file(QStringLiteral("none.png"))));
    EXPECT_EQ(dir.read(QStringLiteral("book.xls")), QByteArray("old"));

    TXLSFile outside;
    // Column 300 lies beyond the 256 columns of an .xls sheet.
    outside.Workbook.Sheets.Items(0)->Images.Add({dir.file(QStringLiteral("none.png")), 300, 0, -1, -1});
    EXPECT_THROW(outside.SaveToBytes(), EXLSError);
}

// One LibreOffice conversion for the whole program: its pictures and the
// values of its formulas are what a user sees.
TEST(Pictures, LibreOfficeShowsThePicturesAndComputesTheFormulas)
{
    for (const char* tool : {"soffice", "pdfimages", "pdftotext"})
        if (!qztest::haveJudge(tool))
            return;
    qztest::TempDir dir;
    // The three sizes all differ, as the list of images in the PDF is checked by size alone.
    const QString png = dir.write(QStringLiteral("a.png"), imageBytes(160, 80, "PNG", Qt::blue));
    const QString jpeg = dir.write(QStringLiteral("b.jpg"), asExif(imageBytes(120, 60, "JPG", Qt::red)));
    const QString bmp = dir.write(QStringLiteral("c.bmp"), imageBytes(50, 30, "BMP", Qt::green));
    TXLSFile file;
    TSheet* sheet = file.Workbook.Sheets.Items(0);
    TSheet* other = file.Workbook.Sheets.Add(QStringLiteral("Other"));
    // The formulas work on A1 = 3 and A2 = 4 here, and on 10 and 5 in the other sheet.
    sheet->Cells.Cell(0, 0)->SetValue(Variant(3.0));
    sheet->Cells.Cell(1, 0)->SetValue(Variant(4.0));
    other->Cells.Cell(0, 0)->SetValue(Variant(10.0));
    other->Cells.Cell(1, 0)->SetValue(Variant(5.0));
    const struct {
        const char* formula;
        const char* shown;
    } formulas[] = {
        {"=-A1*2", "-6"},
        {"=IF(A1>2;\"big\";\"small\")", "big"},
        {"=SUM(A1:A2)", "7"},
        {"=1E+2/A2", "25"},
        {"=(A1+A2)*2", "14"},
        {"=MAX(A1;-A2;1)", "3"},
        {"=SUM(Other!A1:A2)", "15"},
        {"='Other'!A1+1", "11"},
        {"=CONCATENATE(\"a\";\"b\")", "ab"},
        {"=A1<>A2", "1"}, // true, in a cell of the General format
        {"=ROUND(A2/3;2)", "1.33"},
        {"=+A1", "3"},
        {"=2*-A2", "-8"},
    };
    // The words are expected row by row, column A before column B. Only the first two rows have a
    // number in A, so the list starts 3, -6, 4, big, 7.
    QStringList expectedWords;
    for (int i = 0; i < int(std::size(formulas)); ++i) {
        sheet->Cells.Cell(i, 1)->SetFormula(QByteArray(formulas[i].formula));
        if (i < 2)
            expectedWords << QString::number(3 + i);
        expectedWords << QString::fromLatin1(formulas[i].shown);
    }
    // Placed from column 3 on, clear of the words in the first two columns, and apart from each
    // other: the first picture ends in row 6 and the others start in row 8.
    sheet->Images.Add({png, 3, 2, -1, -1});
    sheet->Images.Add({jpeg, 3, 8, -1, -1});
    sheet->Images.Add({bmp, 6, 8, -1, -1});
    const QString xls = dir.file(QStringLiteral("pictures.xls"));
    file.SaveToFile(xls);

    QProcess soffice;
    // A profile of its own keeps the conversion apart from a LibreOffice that is already running
    // and from the user's settings.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), dir.path(), xls});
    ASSERT_TRUE(soffice.waitForFinished(qztest::kHangLimitMs));
    const QString pdf = dir.file(QStringLiteral("pictures.pdf"));
    // The process ending does not prove a conversion, so the PDF itself is looked for.
    ASSERT_TRUE(QFile::exists(pdf)) << soffice.readAllStandardError().toStdString();

    QProcess images;
    // Only the first page is listed, which is where the first sheet's pictures and values are
    // expected.
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("1"), pdf});
    ASSERT_TRUE(images.waitForFinished(qztest::kHangLimitMs));
    QStringList sizes;
    // The first two lines are the column titles and a rule. In the others, width and height are
    // the fields at 3 and 4.
    for (const QString& line : QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 4)
            sizes << f[3] + QLatin1Char('x') + f[4];
    }
    // The order in the PDF need not be the order of placement, so the sizes are sorted. They sort
    // as text, which puts 50x30 last.
    sizes.sort();
    EXPECT_EQ(sizes, (QStringList{QStringLiteral("120x60"), QStringLiteral("160x80"), QStringLiteral("50x30")}));

    QProcess text;
    // The layout option keeps the cells of a row on one line, so that A is read before B. The
    // final hyphen sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(qztest::kHangLimitMs));
    // Line ends, page ends and runs of blanks collapse to single blanks, leaving only the words
    // and their order to compare.
    const QStringList words = QString::fromUtf8(text.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    EXPECT_EQ(words, expectedWords);
}
