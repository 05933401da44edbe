#include <gtest/gtest.h>
#include "file_tree.h"
#include "common/flush_queue.h"
#include "install/tree.h"
#include "test_support.h"

namespace {

const FileTree kNested = {
    {L"a.txt", "a"},
    {L"empty\\", ""},
    {L"sub\\", ""},
    {L"sub\\b.txt", "b"},
    {L"sub\\deep\\", ""},
    {L"sub\\deep\\c.txt", "c"},
};

// --- Folder links -----------------------------------------------------------
// Windows makes them with CreateSymbolicLinkW. Wine only pretends to (the call
// succeeds and creates nothing), but it shows a Unix symbolic link to a folder
// as a folder link (DIRECTORY | REPARSE_POINT) and it starts Unix programs,
// so there the link is made and removed with ln and rm.

using UnixFileNameFn = char *(CDECL *)(const WCHAR *);

UnixFileNameFn WineUnixFileName()
{
    return reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::wstring UnixPath(const std::wstring &path)
{
    UnixFileNameFn toUnix = WineUnixFileName();
    char *name = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!name)
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], n);
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Starts a program. Wine does not wait for the Unix programs it starts, so the
// caller waits for their effect instead.
bool Start(std::wstring commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return true;
}

bool IsFolderLink(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return a != INVALID_FILE_ATTRIBUTES && (a & link) == link;
}

bool WaitForLink(const std::wstring &link, bool present)
{
    for (int i = 0; i < 100; i++) {
        if (IsFolderLink(link) == present)
            return true;
        Sleep(50);
    }
    return false;
}

bool MakeFolderLink(const std::wstring &link, const std::wstring &target)
{
    const DWORD allowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | allowUnprivileged) &&
        IsFolderLink(link))
        return true;
    std::wstring unixLink = UnixPath(link), unixTarget = UnixPath(target);
    return !unixLink.empty() && !unixTarget.empty() &&
           Start(L"/bin/ln -s \"" + unixTarget + L"\" \"" + unixLink + L"\"") && WaitForLink(link, true);
}

void RemoveFolderLink(const std::wstring &link)
{
    if (!IsFolderLink(link) || RemoveDirectoryW(link.c_str()))
        return;
    std::wstring unixLink = UnixPath(link);
    if (!unixLink.empty() && Start(L"/bin/rm -f \"" + unixLink + L"\""))
        WaitForLink(link, false);
}

// A chain of folders below `root` whose innermost one, holding keep.txt, has
// a path longer than the walks' 1024-unit buffers.
std::wstring MakeOverlongChain(const std::wstring &root)
{
    std::wstring path = root;
    if (!MakeFolders(root))
        return {};
    while (path.size() <= 1024) {
        path += L"\\" + std::wstring(200, L'd');
        // The prefix lifts the MAX_PATH limit of the plain call.
        if (!CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr))
            return {};
    }
    return WriteBytes(L"\\\\?\\" + path + L"\\keep.txt", "keep") ? path : std::wstring();
}

} // namespace

TEST(ClearTreeTest, EmptiesOrRemovesFolders)
{
    struct Case {
        const char *name;
        bool exists;
        FileTree content;
        TreeRoot root;
        bool result;
        bool rootRemains;
    } cases[] = {
        {"nested tree, root kept", true, kNested, TreeRoot::Keep, true, true},
        {"nested tree, root removed", true, kNested, TreeRoot::Remove, true, false},
        {"empty folder, root kept", true, {}, TreeRoot::Keep, true, true},
        {"empty folder, root removed", true, {}, TreeRoot::Remove, true, false},
        {"missing folder, root kept", false, {}, TreeRoot::Keep, false, false},
        {"missing folder, root removed", false, {}, TreeRoot::Remove, false, false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::wstring root = dir / L"folder";
        if (c.exists) {
            ASSERT_TRUE(WriteTree(root, c.content)) << c.name;
        }
        EXPECT_EQ(c.result, ClearTree(root.c_str(), c.root, ReadOnlyFiles::Stop)) << c.name;
        EXPECT_EQ(c.rootRemains, IsFolder(root)) << c.name;
        EXPECT_EQ(FileTree{}, ReadTree(root)) << c.name;
        // Nothing beside the folder is touched.
        const FileTree beside = c.rootRemains ? FileTree{{L"folder\\", ""}} : FileTree{};
        EXPECT_EQ(beside, ReadTree(dir.Path())) << c.name;
    }
}

TEST(ClearTreeTest, AReadOnlyFileFailsTheWalk)
{
    TempDir dir;
    ASSERT_TRUE(WriteTree(dir.Path(), {{L"sub\\locked.txt", "locked"}}));
    const std::wstring locked = dir / L"sub\\locked.txt";
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ClearTree(dir.Path().c_str(), TreeRoot::Keep, ReadOnlyFiles::Stop));
    // Attributes are never changed to force the deletion.
    EXPECT_EQ("locked", ReadBytesOrEmpty(locked));
    EXPECT_TRUE(GetFileAttributesW(locked.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST(ClearTreeTest, NeverDeletesWhatAFolderLinkPointsTo)
{
    struct Case {
        const char *name;
        const wchar_t *link;     // where the link is made, below the temporary folder
        const wchar_t *cleared;  // the folder handed to ClearTree
        TreeRoot root;
    } cases[] = {
        {"link inside, root kept", L"cleared\\link", L"cleared", TreeRoot::Keep},
        {"link inside, root removed", L"cleared\\link", L"cleared", TreeRoot::Remove},
        {"the folder itself a link, root kept", L"cleared\\link", L"cleared\\link", TreeRoot::Keep},
        {"the folder itself a link, root removed", L"cleared\\link", L"cleared\\link", TreeRoot::Remove},
    };
    for (const Case &c : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteTree(dir.Path(), {{L"outside\\keep.txt", "keep"}, {L"cleared\\own.txt", "own"}}));
        const std::wstring link = dir / c.link;
        if (!MakeFolderLink(link, dir / L"outside"))
            GTEST_SKIP() << "no way to make a folder link here";

        bool cleared = ClearTree((dir / c.cleared).c_str(), c.root, ReadOnlyFiles::Stop);
        EXPECT_EQ("keep", ReadBytesOrEmpty(dir / L"outside\\keep.txt")) << c.name;
        // Where a link can be removed (Windows) it is gone; where it cannot
        // (Wine's Unix links) the walk fails and the link stays.
        EXPECT_EQ(cleared, !IsFolderLink(link)) << c.name;
        if (c.root == TreeRoot::Keep && wcscmp(c.link, c.cleared) == 0) {
            // Emptying a link would empty the folder behind it.
            EXPECT_FALSE(cleared) << c.name;
        }
        RemoveFolderLink(link);
    }
}

TEST(ClearTreeTest, APathTooLongForItsBufferFailsTheWalk)
{
    TempDir dir;
    const std::wstring deepest = MakeOverlongChain(dir / L"chain");
    ASSERT_FALSE(deepest.empty());
    EXPECT_FALSE(ClearTree((dir / L"chain").c_str(), TreeRoot::Remove, ReadOnlyFiles::Stop));
    EXPECT_EQ("keep", ReadBytesOrEmpty(L"\\\\?\\" + deepest + L"\\keep.txt"));
}

TEST(CopyTreeTest, CopiesAndMerges)
{
    const FileTree source = {
        {L"common.txt", "from source"},
        {L"empty\\", ""},
        {L"sub\\", ""},
        {L"sub\\new.txt", "new"},
        {L"sub\\deep\\", ""},
        {L"sub\\deep\\c.txt", "c"},
    };
    const FileTree destination = {
        {L"common.txt", "from destination"},
        {L"only.txt", "only in destination"},
        {L"sub\\", ""},
        {L"sub\\own.txt", "own"},
    };
    const FileTree merged = {
        {L"common.txt", "from source"},
        {L"empty\\", ""},
        {L"only.txt", "only in destination"},
        {L"sub\\", ""},
        {L"sub\\deep\\", ""},
        {L"sub\\deep\\c.txt", "c"},
        {L"sub\\new.txt", "new"},
        {L"sub\\own.txt", "own"},
    };
    enum Where { Missing, Empty, Holding };
    struct Case {
        const char *name;
        Where source;
        Where destination;
        const wchar_t *destinationName;  // below the temporary folder
        bool result;
        bool destinationExists;
        FileTree after;
    } cases[] = {
        {"into an existing folder", Holding, Holding, L"to", true, true, merged},
        {"into a new folder", Holding, Missing, L"to", true, true, source},
        {"named with a trailing backslash", Holding, Missing, L"to\\", true, true, source},
        {"an empty source", Empty, Missing, L"to", true, true, {}},
        {"a missing source", Missing, Missing, L"to", false, false, {}},
        {"a missing source, the destination kept", Missing, Holding, L"to", false, true, destination},
        {"the destination's parent missing", Holding, Missing, L"no\\to", false, false, {}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::wstring from = dir / L"from", to = dir / L"to", named = dir / c.destinationName;
        if (c.source != Missing) {
            ASSERT_TRUE(WriteTree(from, c.source == Holding ? source : FileTree{})) << c.name;
        }
        if (c.destination != Missing) {
            ASSERT_TRUE(WriteTree(to, c.destination == Holding ? destination : FileTree{})) << c.name;
        }
        EXPECT_EQ(c.result, CopyTree(from.c_str(), named.c_str())) << c.name;
        std::wstring landed = named.back() == L'\\' ? named.substr(0, named.size() - 1) : named;
        EXPECT_EQ(c.destinationExists, IsFolder(landed)) << c.name;
        EXPECT_EQ(c.after, ReadTree(landed)) << c.name << "\n" << Describe(ReadTree(landed));
        if (c.source == Holding) {
            EXPECT_EQ(source, ReadTree(from)) << c.name;
        }
        // The only folders ever created are the destination itself and those below it.
        EXPECT_EQ(c.destination != Missing || c.destinationExists, PathPresent(to)) << c.name;
        EXPECT_FALSE(PathPresent(dir / L"no")) << c.name;
    }
}

TEST(CopyTreeTest, APathTooLongForItsBufferFailsTheWalk)
{
    TempDir dir;
    ASSERT_FALSE(MakeOverlongChain(dir / L"from").empty());
    EXPECT_FALSE(CopyTree((dir / L"from").c_str(), (dir / L"to").c_str()));
}

// The queue takes more paths than fit its first allocation, and what it could
// not flush fails Finish: a file gone by its turn counts as flushed, a path
// that cannot be opened as a file does not.
TEST(FlushTreeTest, FlushesEveryFileAndReportsWhatItCouldNot)
{
    TempDir dir;
    FileTree many = kNested;
    for (int i = 0; i < 300; i++)
        many[L"sub\\deep\\a file with a rather long name, number " + std::to_wstring(i) + L".txt"] = "x";
    ASSERT_TRUE(WriteTree(dir / L"tree", many));
    {
        FlushQueue queue;
        EXPECT_TRUE(FlushTree((dir / L"tree").c_str(), queue));
        queue.Add((dir / L"gone.txt").c_str());
        EXPECT_TRUE(queue.Finish());
        queue.Add((dir / L"tree\\sub").c_str());
        EXPECT_FALSE(queue.Finish());
    }
    EXPECT_EQ(many, ReadTree(dir / L"tree"));

    FlushQueue queue;
    EXPECT_FALSE(FlushTree((dir / L"missing").c_str(), queue));
    EXPECT_TRUE(queue.Finish());
}
