// The resources of the built setup.exe, read back from the file: exactly the
// dialog, the banner, the icon, the manifest and the version, each in its
// language and form, and the icon as Explorer finds it; and the version
// resources of every program the package ships, in both architectures.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <algorithm>
#include <map>
#include "app_driver.h"
#include "resource.h"
#include "installations.h"
#include "test_support.h"

namespace {

// A resource type or name: "#n" for a number, else the string.
std::wstring IdText(LPCWSTR id)
{
    // A numeric identifier travels in the pointer itself, with its upper bits zero, so it must be
    // told apart before anything reads it as text. RT_DIALOG, which is 5, becomes "#5".
    if (IS_INTRESOURCE(id))
        return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id));
    return id;
}

// One resource found by the enumeration: type, name and language together identify it, so the same
// type and number in two languages makes two entries.
struct ResourceEntry {
    std::wstring type, name;
    WORD language;
    bool operator==(const ResourceEntry &o) const
    {
        return type == o.type && name == o.name && language == o.language;
    }
    // The order is that of text, not of numbers: "#14" and "#16" come before "#2", and "#2" before
    // "#24". A list compared with sorted entries must be written in this order.
    bool operator<(const ResourceEntry &o) const
    {
        return std::tie(type, name, language) < std::tie(o.type, o.name, o.language);
    }
};

// GoogleTest picks this overload up by its name and argument type and uses it in failure messages;
// the other PrintTo functions here serve the same end.
void PrintTo(const ResourceEntry &e, std::ostream *os)
{
    *os << Utf8(e.type) << " " << Utf8(e.name) << " lang " << e.language;
}

// Innermost of three nested callbacks. The list parameter carries a pointer to the caller's vector
// through all of them, so that vector must outlive the enumeration. TRUE asks for the next
// language; FALSE would end the enumeration early.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR list)
{
    reinterpret_cast<std::vector<ResourceEntry> *>(list)->push_back({IdText(type), IdText(name), language});
    return TRUE;
}

// Passes the inner enumeration's result on, so a failure there also ends the walk over the names.
BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR list)
{
    return EnumResourceLanguagesW(module, type, name, AddLanguage, list);
}

// Outermost callback, called once for a type: it lists the type's names, and AddName lists the
// languages of each name.
BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR list)
{
    return EnumResourceNamesW(module, type, AddName, list);
}

// Reads a DLGTEMPLATEEX and its items, each field checked against the end.
class TemplateReader {
public:
    // Keeps only a pointer to the bytes, so the buffer must outlive the reader.
    TemplateReader(const BYTE *data, size_t size) : data_(data), size_(size) {}
    // Once a read runs past the end this stays false, even if a later, shorter read fits. Callers
    // can therefore read a run of fields and check once, before they rely on the values.
    bool Ok() const { return ok_; }
    WORD Word() { return static_cast<WORD>(Bytes(2)); }
    DWORD Dword() { return static_cast<DWORD>(Bytes(4)); }
    // Coordinates are signed: the word 0xFFFF comes back as -1, not as 65535.
    short Short() { return static_cast<short>(Word()); }
    // A string or, after 0xFFFF, a number ("#n"); an empty string stays empty.
    std::wstring SzOrOrd()
    {
        // The first word decides the form. 0xFFFF 0x0080 gives "#128", a lone 0 gives the empty
        // string, and anything else is already the first character of the text, so the loop below
        // has to start with it.
        WORD first = Word();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring text;
        for (WORD c = first; ok_ && c != 0; c = Word())
            text += static_cast<WCHAR>(c);
        return text;
    }
    std::wstring Sz()
    {
        std::wstring text;
        // A read past the end returns 0 and clears ok_, so text without a terminator ends the loop
        // instead of running on.
        for (WORD c = Word(); ok_ && c != 0; c = Word())
            text += static_cast<WCHAR>(c);
        return text;
    }
    BYTE Byte() { return static_cast<BYTE>(Bytes(1)); }
    // Rounds the offset up to a multiple of 4, counted from the start of the data and not from its
    // address in memory: 5 becomes 8, and 8 stays 8.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }
    // Moves without a check of its own; if the position is now past the end, the next read notices
    // it and clears ok_.
    void Skip(size_t n) { pos_ += n; }

private:
    // Every read goes through here. The value is put together byte by byte, lowest first, so the
    // data needs no alignment: 0x34 0x12 gives 0x1234. A read that does not fit returns 0 and
    // leaves the position where it was. The result holds four bytes, so n must not exceed 4.
    DWORD Bytes(size_t n)
    {
        if (pos_ + n > size_) {
            ok_ = false;
            return 0;
        }
        DWORD value = 0;
        for (size_t i = 0; i < n; i++)
            value |= DWORD(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        return value;
    }
    const BYTE *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// One item of an extended dialog template. The expected list in MainDialogTemplate fills this
// struct by position, so reordering the fields means reordering every entry there. Class and text
// take the form SzOrOrd returns, either a string or "#n".
struct ControlTemplate {
    DWORD helpId, exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring windowClass, text;
    WORD extraBytes;
    bool operator==(const ControlTemplate &o) const
    {
        return helpId == o.helpId && exStyle == o.exStyle && style == o.style && x == o.x && y == o.y &&
               cx == o.cx && cy == o.cy && id == o.id && windowClass == o.windowClass && text == o.text &&
               extraBytes == o.extraBytes;
    }
};

// Styles are printed in hexadecimal because they are sets of flags. The stream keeps that setting,
// so std::dec must restore it before the coordinates.
void PrintTo(const ControlTemplate &c, std::ostream *os)
{
    *os << "id " << c.id << " class " << Utf8(c.windowClass) << " text \"" << Utf8(c.text) << "\" style 0x"
        << std::hex << c.style << " exstyle 0x" << c.exStyle << std::dec << " rect " << c.x << "," << c.y << ","
        << c.cx << "," << c.cy << " help " << c.helpId << " extra " << c.extraBytes;
}

// The sublanguage sits above the ten bits of the primary language: 1 << 10 plus 0x19 is 1049.
const WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);      // 1049
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

// Opens the built program afresh for each test and gives the tests its resources as plain bytes.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As a data file the program is only mapped: none of its code runs and its imports are not
        // resolved, so its architecture need not match that of the tests.
        module_ = LoadLibraryExW(BuiltSetupExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module_);
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp has failed, and then there is no module
        // to free.
        if (module_)
            FreeLibrary(module_);
    }

    // The resource's bytes, found by type, number and language.
    std::string Resource(LPCWSTR type, WORD id, WORD language)
    {
        HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), language);
        // A missing resource gives an empty string, the same as one without data; callers check
        // the size or emptiness before they read.
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const char *data = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
        // The memory belongs to the module, so the bytes are copied out. The length comes from the
        // resource table because the data may contain zero bytes.
        return data ? std::string(data, SizeofResource(module_, found)) : std::string();
    }

    HMODULE module_ = nullptr;
};

} // namespace

TEST_F(ResourcesTest, OnlyTheDialogTheBannerTheIconTheManifestAndTheVersion)
{
    std::vector<ResourceEntry> found;
    EnumResourceTypesW(module_, AddType, reinterpret_cast<LONG_PTR>(&found));
    // Sorting makes the comparison independent of the order in which Windows lists the resources.
    // The expected list is written in the same text order, so a new entry must go in its sorted
    // place. An extra resource fails the test just as a missing one does.
    std::sort(found.begin(), found.end());
    std::vector<ResourceEntry> expected = {
        {L"#14", L"#1", kRussian},     // RT_GROUP_ICON IDI_SETUP, the only group
        {L"#16", L"#1", kRussian},     // RT_VERSION
        {L"#2", L"#105", kRussian},    // RT_BITMAP IDB_BANNER
        {L"#24", L"#1", kEnglishUs},   // RT_MANIFEST
        {L"#3", L"#1", kRussian},      // RT_ICON, the group's images
        {L"#3", L"#2", kRussian},
        {L"#3", L"#3", kRussian},
        {L"#5", L"#101", kRussian},    // RT_DIALOG IDD_MAIN
    };
    EXPECT_EQ(expected, found);
}

TEST_F(ResourcesTest, MainDialogTemplate)
{
    std::string bytes = Resource(RT_DIALOG, IDD_MAIN, kRussian);
    ASSERT_FALSE(bytes.empty());
    // The reader points into bytes, which must therefore stay alive and unchanged to the end of
    // the test. From here on the order of the reads is the layout of the template: leaving one out
    // would shift every later field.
    TemplateReader r(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size());

    EXPECT_EQ(1, r.Word());        // dlgVer
    EXPECT_EQ(0xFFFF, r.Word());   // signature: an extended template
    EXPECT_EQ(0u, r.Dword());      // helpID
    EXPECT_EQ(DWORD(WS_EX_APPWINDOW), r.Dword());
    // DS_SETFONT is what makes the template carry the font fields read after the title: size,
    // weight, italic, character set and typeface.
    EXPECT_EQ(DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_FIXEDSYS),
              r.Dword());
    WORD count = r.Word();
    EXPECT_EQ(5, count);
    // Declarators in one declaration are evaluated from left to right, so the four reads follow
    // the layout. As arguments of one function call they would have no fixed order.
    short x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(234, cx);
    EXPECT_EQ(212, cy);
    EXPECT_EQ(L"", r.SzOrOrd());   // no menu
    EXPECT_EQ(L"", r.SzOrOrd());   // the standard dialog class
    EXPECT_EQ(Utf8(L"Русский перевод для Sibelius 6.2"), Utf8(r.Sz()));
    EXPECT_EQ(8, r.Word());        // points
    EXPECT_EQ(400, r.Word());      // weight
    EXPECT_EQ(0, r.Byte());        // not italic
    EXPECT_EQ(1, r.Byte());        // DEFAULT_CHARSET
    EXPECT_EQ(L"MS Shell Dlg", r.Sz());
    // Stops here if the header was cut short, since the count and the position of the first
    // control would then mean nothing.
    ASSERT_TRUE(r.Ok());

    const DWORD child = WS_CHILD | WS_VISIBLE;
    const std::wstring button = L"#128", edit = L"#129", staticClass = L"#130";
    // Fields in the order of ControlTemplate, controls in the order of the template, which also
    // sets the tab order. The picture has no text: its title is the number of the bitmap, "#" and
    // IDB_BANNER. DWORD(-1) is the usual identifier of a control that nobody addresses.
    std::vector<ControlTemplate> expected = {
        {0, 0, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 191, 70, 14, IDC_INSTALL, button, L"Установить", 0},
        {0, 0, child | WS_TABSTOP | BS_PUSHBUTTON, 157, 191, 70, 14, IDC_EXIT, button, L"Выход", 0},
        {0, 0, child | WS_TABSTOP | BS_PUSHBUTTON, 82, 191, 70, 14, IDC_ABOUT, button, L"О программе...", 0},
        {0, 0, child | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 7, 39, 220, 146, IDC_LOG,
         edit, L"", 0},
        {0, 0, child | SS_BITMAP | SS_REALSIZEIMAGE, 7, 7, 220, 27, DWORD(-1), staticClass,
         L"#" + std::to_wstring(IDB_BANNER), 0},
    };
    std::vector<ControlTemplate> controls;
    for (WORD i = 0; i < count && r.Ok(); i++) {
        // Each item starts on a 4-byte boundary counted from the start of the template. Without
        // this step, an item whose strings and extra data end off the boundary would shift all
        // fields of the next one.
        r.AlignDword();
        ControlTemplate c;
        c.helpId = r.Dword();
        c.exStyle = r.Dword();
        c.style = r.Dword();
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.id = r.Dword();
        c.windowClass = r.SzOrOrd();
        c.text = r.SzOrOrd();
        c.extraBytes = r.Word();
        // The creation data itself is not compared, only its length; it is skipped so that the
        // next item is found.
        r.Skip(c.extraBytes);
        controls.push_back(c);
    }
    ASSERT_TRUE(r.Ok());
    // Has to stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(expected.size(), controls.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(expected[i], controls[i]) << "control " << i + 1;
}

TEST_F(ResourcesTest, BannerIs330By42UncompressedWith256Colours)
{
    std::string bytes = Resource(RT_BITMAP, IDB_BANNER, kRussian);
    // Guards the copy below, which reads a whole header.
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), header.biSize);
    EXPECT_EQ(330, header.biWidth);
    // A positive height also says that the rows are stored from the bottom up.
    EXPECT_EQ(42, header.biHeight);
    EXPECT_EQ(1, header.biPlanes);
    EXPECT_EQ(8, header.biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), header.biCompression);
    // Zero stands for the full palette of an 8-bit bitmap, 256 colours. The least size checked
    // below is then 40 + 256 * 4 + 332 * 42 = 15008 bytes.
    const DWORD colours = header.biClrUsed ? header.biClrUsed : 256;
    EXPECT_LE(colours, 256u);
    // The palette, then rows of 330 pixels, a byte each, padded to 4 bytes:
    // 332 bytes a row.
    EXPECT_GE(bytes.size(), sizeof(header) + colours * sizeof(RGBQUAD) + 332u * 42);
}

namespace {

// What an icon image shows of itself once Windows has read it: its size, and
// the alpha of a corner (outside the rounded tile) and of the centre.
struct IconImage {
    int width = 0, height = 0;
    // -1 means that no pixel was read, which keeps a failed read apart from a transparent pixel,
    // whose alpha is 0.
    int cornerAlpha = -1, centreAlpha = -1;
    bool operator==(const IconImage &o) const
    {
        return width == o.width && height == o.height && cornerAlpha == o.cornerAlpha &&
               centreAlpha == o.centreAlpha;
    }
};

void PrintTo(const IconImage &i, std::ostream *os)
{
    *os << i.width << "x" << i.height << " alpha corner " << i.cornerAlpha << " centre " << i.centreAlpha;
}

// Reads an icon back through GDI. A null or unreadable icon gives the default image, 0x0 with
// alpha -1, so the caller's comparison fails with a readable message. The icon still belongs to
// the caller.
IconImage ReadIconImage(HICON icon)
{
    IconImage image;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return image;
    BITMAPINFO bits = {};
    bits.bmiHeader.biSize = sizeof(bits.bmiHeader);
    HDC screen = GetDC(nullptr);
    // With no pixel buffer and a bit count of 0, this call only fills in the header, from which
    // the size is taken. An icon without a colour bitmap skips the whole block.
    if (info.hbmColor && GetDIBits(screen, info.hbmColor, 0, 0, nullptr, &bits, DIB_RGB_COLORS)) {
        image.width = bits.bmiHeader.biWidth;
        image.height = bits.bmiHeader.biHeight;
        // Top-down rows of 32-bit pixels, whatever the bitmap's own format.
        bits.bmiHeader.biHeight = -image.height;
        bits.bmiHeader.biBitCount = 32;
        // The query above may have left another compression here, such as BI_BITFIELDS; BI_RGB
        // asks for plain pixels with no colour masks to store after the header.
        bits.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> pixels(size_t(image.width) * image.height);
        if (GetDIBits(screen, info.hbmColor, 0, image.height, pixels.data(), &bits, DIB_RGB_COLORS)) {
            // Alpha is the top byte of a 32-bit pixel. Pixel 0 is the top left corner only because
            // the negative height asked for rows from the top down.
            image.cornerAlpha = pixels[0] >> 24;
            // Half of all pixels leads to the start of the middle row, and half the width to its
            // middle. In a 16x16 image that is 128 + 8 = 136: row 8, column 8.
            image.centreAlpha = pixels[pixels.size() / 2 + image.width / 2] >> 24;
        }
    }
    ReleaseDC(nullptr, screen);
    // GetIconInfo creates both bitmaps for the caller, so they must be deleted here or each call
    // would leak two GDI objects.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return image;
}

#pragma pack(push, 2)
// One directory entry as stored in the resource, 14 bytes long. Without the packing to 2 bytes the
// compiler would round the struct up to 16, and both the size check and the offsets of the second
// and later entries would be wrong.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

} // namespace

// The icon Explorer, the window and "Programs and Features" show: 16, 32 and
// 48 pixels with alpha, the first two as bitmaps (what Windows XP reads), 48
// as PNG; each image one Windows reads at its own size, transparent outside
// the tile and opaque inside it.
TEST_F(ResourcesTest, IconHas16And32BitmapsAnd48PngWithAlpha)
{
    std::string group = Resource(RT_GROUP_ICON, IDI_SETUP, kRussian);
    ASSERT_GE(group.size(), 6u);
    // Three words: a reserved zero, the kind and the number of entries.
    WORD header[3];
    memcpy(header, group.data(), sizeof(header));
    EXPECT_EQ(0, header[0]);
    EXPECT_EQ(1, header[1]);  // icons, not cursors
    // Three images give 6 + 3 * 14 = 48 bytes. The exact match also keeps the copies in the loop
    // inside the data, so it has to be an ASSERT.
    ASSERT_EQ(6 + header[2] * sizeof(GroupIconEntry), group.size());

    const std::string png("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::string> found;
    for (WORD i = 0; i < header[2]; i++) {
        GroupIconEntry e;
        memcpy(&e, group.data() + 6 + i * sizeof(e), sizeof(e));
        std::string image = Resource(RT_ICON, e.id, kRussian);
        std::string form = "none";
        // compare limits itself to the bytes there are, so an image that is missing or shorter
        // than the signature simply does not match.
        if (image.compare(0, png.size(), png) == 0) {
            form = "png";
        } else if (image.size() >= sizeof(BITMAPINFOHEADER)) {
            // For the 32x32 image biHeight must be 64: 32 rows of colour and 32 of mask.
            BITMAPINFOHEADER bmp;
            memcpy(&bmp, image.data(), sizeof(bmp));
            // A bitmap's height counts its mask's rows too.
            if (bmp.biSize == sizeof(bmp) && bmp.biWidth == e.width && bmp.biHeight == 2 * e.height &&
                bmp.biBitCount == e.bitCount && bmp.biCompression == BI_RGB)
                form = "bitmap";
        }
        // Each image becomes one line of text, so a single comparison at the end covers number,
        // order, size, depth and form. A length that differs from the directory's adds words that
        // no expected line has.
        found.push_back(std::to_string(e.width) + "x" + std::to_string(e.height) + " " +
                        std::to_string(e.bitCount) + " bits " + form + (image.size() == e.bytes ? "" : " wrong length"));

        // Asking for the image's own size keeps Windows from scaling it, which could change the
        // alpha values tested below. If no icon can be made, ReadIconImage gets null and the
        // comparison fails.
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE *>(&image[0]), DWORD(image.size()), TRUE,
                                              0x00030000, e.width, e.height, LR_DEFAULTCOLOR);
        IconImage expected;
        expected.width = e.width;
        expected.height = e.height;
        expected.cornerAlpha = 0;
        expected.centreAlpha = 255;
        EXPECT_EQ(expected, ReadIconImage(icon)) << found.back();
        if (icon)
            DestroyIcon(icon);
    }
    const std::vector<std::string> expected = {"16x16 32 bits bitmap", "32x32 32 bits bitmap", "48x48 32 bits png"};
    EXPECT_EQ(expected, found);
}

TEST_F(ResourcesTest, ManifestAsksForNoElevationAndCommonControls6)
{
    std::string manifest = Resource(RT_MANIFEST, 1, kEnglishUs);
    ASSERT_FALSE(manifest.empty());
    // Each part is searched for as exact text: spacing and the order of attributes within a part
    // matter, but the order of the parts in the manifest does not.
    for (const char *part : {
             "manifestVersion=\"1.0\"",
             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
             "type=\"win32\"",
             "name=\"Microsoft.Windows.Common-Controls\"",
             "version=\"6.0.0.0\"",
             "processorArchitecture=\"*\"",
             "publicKeyToken=\"6595b64144ccf1df\"",
             "language=\"*\"",
             // The systems it was made for, so that none treats it as an
             // older program in need of compatibility help: Vista, 7, 8, 8.1,
             // and 10 and 11.
             "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">",
             "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",
             "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
             "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",
             "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
         })
        EXPECT_NE(std::string::npos, manifest.find(part)) << part;
}

namespace {

// One node of a version resource: a key, its value's bytes and its children,
// each node DWORD-aligned after the one before.
struct VersionNode {
    std::wstring key;
    // Kept as raw bytes because it may be text, as in a string entry, or binary, as in the root's
    // fixed version block.
    std::string value;
    std::vector<VersionNode> children;
};

// Reads one node and, by calling itself, everything below it. size is the room left in the parent,
// so no child can reach beyond it. After a false return the node may be partly filled and must not
// be used.
bool ReadVersionNode(const BYTE *data, size_t size, VersionNode *node)
{
    TemplateReader r(data, size);
    WORD length = r.Word(), valueLength = r.Word(), type = r.Word();
    node->key = r.Sz();
    if (!r.Ok() || length > size)
        return false;
    // The value starts after three words and the key with its terminator, rounded up to 4 bytes.
    // For "VS_VERSION_INFO" that is 6 + 2 * 16 = 38, so 40. Counting from the node's own start
    // works because each node begins on such a boundary.
    size_t at = (6 + 2 * (node->key.size() + 1) + 3) & ~size_t(3);
    // A text value's length counts its characters, a binary one's its bytes.
    size_t valueBytes = type == 1 ? 2 * valueLength : valueLength;
    // This also turns away a length too small to hold the node's own header and key, such as 0.
    // The loop below relies on that: every child it accepts has a length of at least 8, so each
    // step moves forward.
    if (at + valueBytes > length)
        return false;
    node->value.assign(reinterpret_cast<const char *>(data + at), valueBytes);
    for (at = (at + valueBytes + 3) & ~size_t(3); at < length;) {
        VersionNode child;
        if (!ReadVersionNode(data + at, length - at, &child))
            return false;
        node->children.push_back(child);
        // Steps by the child's own stored length, which its first word holds, plus padding to the
        // next 4-byte boundary.
        at = (at + *reinterpret_cast<const WORD *>(data + at) + 3) & ~size_t(3);
    }
    return true;
}

// A program's version resource as Explorer shows it: the fixed file and
// product versions, and every string of its string tables.
struct VersionInfo {
    // Each version has four parts, highest first.
    std::vector<unsigned> fileVersion, productVersion;
    DWORD fileType = 0, fileOs = 0, fileFlags = 0;
    std::vector<DWORD> translations;                                   // language << 16 | code page
    std::map<std::wstring, std::map<std::wstring, std::wstring>> strings;  // table -> name -> value
    // Filled by a separate route from strings, so a table that exists but cannot be reached under
    // the declared translation shows up as a difference.
    std::map<std::wstring, std::wstring> queried;                      // VerQueryValueW in the first table
};

void PrintTo(const VersionInfo &v, std::ostream *os)
{
    *os << "file " << ::testing::PrintToString(v.fileVersion) << " product "
        << ::testing::PrintToString(v.productVersion) << " type " << v.fileType << " os 0x" << std::hex << v.fileOs
        << " flags 0x" << v.fileFlags << std::dec << " translations " << ::testing::PrintToString(v.translations);
    for (const auto &table : v.strings) {
        *os << "\n  " << Utf8(table.first) << ":";
        for (const auto &entry : table.second)
            *os << "\n    " << Utf8(entry.first) << " = \"" << Utf8(entry.second) << "\"";
    }
}

// A field added to VersionInfo must be added here too, or the tests would ignore it. The maps are
// compared whole, so an extra string counts as a difference.
bool operator==(const VersionInfo &a, const VersionInfo &b)
{
    return a.fileVersion == b.fileVersion && a.productVersion == b.productVersion && a.fileType == b.fileType &&
           a.fileOs == b.fileOs && a.fileFlags == b.fileFlags && a.translations == b.translations &&
           a.strings == b.strings && a.queried == b.queried;
}

// Cuts the text at its first zero character, because a stored value may include its terminator and
// padding. Without a zero, find returns npos and the whole text is kept.
std::wstring TextValue(const std::string &bytes)
{
    std::wstring text(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / 2);
    return text.substr(0, text.find(L'\0'));
}

// Reads the version resource of `path` through the version API, as Explorer
// does, and walks its string tables whole.
bool ReadVersionInfo(const std::wstring &path, VersionInfo *info)
{
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    // VerQueryValueW returns pointers into block and copies nothing, so whatever has to last is
    // copied into info while block is alive.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) ||
        length < sizeof(*fixed) || fixed->dwSignature != 0xFEEF04BD)
        return false;
    info->fileVersion = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                         HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    info->productVersion = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                            HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
    info->fileType = fixed->dwFileType;
    info->fileOs = fixed->dwFileOS;
    // The mask says which flag bits are valid; the others are dropped before the comparison.
    info->fileFlags = fixed->dwFileFlags & fixed->dwFileFlagsMask;

    WORD *pairs = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&pairs), &length))
        return false;
    // length counts bytes, and a translation is a pair of words, language then code page. A length
    // of 4 gives two words and one turn of the loop: 0x0419 and 0x04B0 become 0x041904B0.
    for (UINT i = 0; i + 1 < length / 2; i += 2)
        info->translations.push_back(DWORD(pairs[i]) << 16 | pairs[i + 1]);

    VersionNode root;
    // Walks the raw block by hand, since VerQueryValueW only finds strings whose names are already
    // known, and an unexpected one would go unseen.
    if (!ReadVersionNode(block.data(), size, &root) || root.key != L"VS_VERSION_INFO")
        return false;
    for (const VersionNode &section : root.children)
        if (section.key == L"StringFileInfo")
            for (const VersionNode &table : section.children)
                for (const VersionNode &entry : table.children)
                    info->strings[table.key][entry.key] = TextValue(entry.value);

    // The same strings as programs ask for them, by the first translation.
    if (info->translations.empty() || info->strings.empty())
        return true;
    WCHAR table[16];
    // The name of a string table is its translation in eight hexadecimal digits, for example
    // "041904b0".
    wsprintfW(table, L"%04x%04x", info->translations[0] >> 16, info->translations[0] & 0xFFFF);
    // The names come from the first table in the map, but the query names the table of the first
    // translation. If the two do not belong together the queries find nothing and queried stays
    // short.
    for (const auto &entry : info->strings.begin()->second) {
        WCHAR *value = nullptr;
        std::wstring query = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + entry.first;
        if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) && value)
            info->queried[entry.first] = value;
    }
    return true;
}

// Builds what a resource with one translation and one string table must read back as. File and
// product version are the same, and the file flags stay 0, so a build marked as debug or
// prerelease would not match.
VersionInfo Expected(std::vector<unsigned> version, DWORD translation, std::map<std::wstring, std::wstring> strings)
{
    WCHAR table[16];
    // Lowercase digits matter here: strings is keyed by the table's name as spelled in the file,
    // and the comparison respects case.
    wsprintfW(table, L"%08x", translation);
    VersionInfo v;
    v.fileVersion = v.productVersion = version;
    v.fileType = VFT_APP;
    v.fileOs = VOS_NT_WINDOWS32;
    v.translations = {translation};
    v.strings[table] = strings;
    v.queried = strings;
    return v;
}

} // namespace

// setup.exe, the package builder and the decoder: each names itself, its
// version and its authors.
TEST(VersionResourceTest, EveryShippedProgramCarriesItsVersion)
{
    const DWORD russian = 0x041904B0, english = 0x040904B0;  // language, UTF-16
    // Shared by the two programs that differ only in description and file name. A new version must
    // be changed in the numbers and in both strings, since each is compared separately.
    auto ours = [&](const wchar_t *description, const wchar_t *file) {
        return Expected({2, 0, 4, 0}, russian,
                        {{L"FileDescription", description},
                         {L"FileVersion", L"2.0.4"},
                         {L"ProductName", L"Русский перевод для Sibelius 6.2"},
                         {L"ProductVersion", L"2.0.4"},
                         {L"LegalCopyright", L"© Команда русской локализации, 2026"},
                         {L"OriginalFilename", file}});
    };
    const VersionInfo setup = ours(L"Установка русского перевода Sibelius 6.2", L"setup.exe");
    const VersionInfo mkpackage = ours(L"Сборка пакета русского перевода Sibelius 6.2", L"mkpackage.exe");
    const VersionInfo decoder = Expected(
        {3, 0, 11, 0}, english,
        {{L"FileDescription", L"xdelta3, a VCDIFF (RFC 3284) delta encoder and decoder"},
         {L"FileVersion", L"3.0.11"},
         {L"ProductName", L"Xdelta3"},
         {L"ProductVersion", L"3.0.11"},
         {L"LegalCopyright",
          L"Copyright (C) 2001, 2003-2016 Joshua P. MacDonald. GNU General Public License, version 2 or later."},
         {L"OriginalFilename", L"xdelta3.exe"}});

    const struct {
        std::wstring path;
        // A reference, so the three expected values above must outlive the array.
        const VersionInfo &expected;
    } cases[] = {
        {BuiltSetupExe(), setup},
        {PackagePath(kSetupFormat, BuildDir()), setup},
        {BuildDir() + L"\\mkpackage.exe", mkpackage},
        {PackagePath(kDecoderFormat, BuildDir()), decoder},
    };
    for (const auto &c : cases) {
        // Has to be new for each program, because ReadVersionInfo adds to the translations and
        // strings already there.
        VersionInfo found;
        EXPECT_TRUE(ReadVersionInfo(c.path, &found)) << Utf8(c.path);
        EXPECT_EQ(c.expected, found) << Utf8(c.path);
    }
}

// Explorer takes a program's first icon group for the file; the uninstall
// entry's "setup.exe,0" names the same one.
TEST(SetupIconTest, ExplorerFindsTheIcon)
{
    for (const std::wstring &path : {BuiltSetupExe(), PackagePath(kSetupFormat, BuildDir())}) {
        HICON largeIcon = nullptr, smallIcon = nullptr;
        // Index 0 is the first icon group. If nothing is extracted the handles stay null and the
        // width reads as 0, which fails the checks below.
        ExtractIconExW(path.c_str(), 0, &largeIcon, &smallIcon, 1);
        IconImage big = ReadIconImage(largeIcon), little = ReadIconImage(smallIcon);
        // The expected widths are the system's own large and small icon sizes, not fixed numbers,
        // because ExtractIconExW delivers icons in those sizes.
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), big.width) << Utf8(path);
        EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), little.width) << Utf8(path);
        EXPECT_EQ(0, big.cornerAlpha) << Utf8(path);
        EXPECT_EQ(0, little.cornerAlpha) << Utf8(path);
        // Icons from ExtractIconExW belong to the caller, who has to destroy them.
        if (largeIcon)
            DestroyIcon(largeIcon);
        if (smallIcon)
            DestroyIcon(smallIcon);
    }
}
