/*
 * Wraps the Win32 file calls in helpers that work on whole paths split at backslashes and report
 * failure by their return value. CopyWithFolders and WriteWithFolders first pass the part before
 * the last backslash to MakeFolders, which works its way up to the nearest existing parent.
 * SameContent and ReadBytes share OpenForReading and read block by block to the end of the file.
 * ListTree and RemoveTree recurse through a tree, and neither enters a folder link. No state is
 * kept between calls, so an answer about a path holds only for the moment it was asked.
 */
#include "files.h"
#include <algorithm>
#include "common/handles.h"

std::wstring Join(const std::wstring &dir, const std::wstring &rel)
{
    return rel.empty() ? dir : dir + L"\\" + rel;
}

static DWORD Attributes(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str());
}

bool PathPresent(const std::wstring &path)
{
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring &path)
{
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A link to a folder carries the directory attribute itself, so it is no file here, although
// ListTree reports it with `folder` false.
bool IsFile(const std::wstring &path)
{
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Gives 0 on failure too, so a caller that must tell a missing file from an empty one has to check
// IsFile first, as SameContent does.
uint64_t FileSize(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Appends what lies below root\rel. A folder that can't be searched adds nothing, just like an
// empty one.
static void ListInto(const std::wstring &root, const std::wstring &rel, std::vector<TreeEntry> *out)
{
    std::wstring dir = rel.empty() ? root : root + L"\\" + rel;
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW((dir + L"\\*").c_str(), &fd));
    if (!find.IsValid())
        return;
    std::vector<TreeEntry> here;
    do {
        if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
            continue;
        std::wstring child = rel.empty() ? fd.cFileName : rel + L"\\" + fd.cFileName;
        // A folder link counts as no folder, which keeps the recursion below from leaving the tree
        // or running in a circle.
        here.push_back({child, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                   !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)});
    } while (FindNextFileW(find.Get(), &fd));
    // Closed before the recursion, so that a deep tree doesn't hold one open search handle per
    // level.
    find.Close();
    std::sort(here.begin(), here.end(), [](const TreeEntry &a, const TreeEntry &b) { return a.rel < b.rel; });
    for (const TreeEntry &e : here) {
        out->push_back(e);
        if (e.folder)
            ListInto(root, e.rel, out);
    }
}

std::vector<TreeEntry> ListTree(const std::wstring &root)
{
    std::vector<TreeEntry> out;
    ListInto(root, L"", &out);
    return out;
}

bool MakeFolders(const std::wstring &path)
{
    if (IsFolder(path))
        return true;
    size_t slash = path.find_last_of(L'\\');
    // A backslash at index 2 is the one after a drive letter: for C:\a the parent "C:" is not
    // tried, while C:\a\b first makes C:\a.
    if (slash != std::wstring::npos && slash > 2 && !MakeFolders(path.substr(0, slash)))
        return false;
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CopyWithFolders(const std::wstring &from, const std::wstring &to)
{
    size_t slash = to.find_last_of(L'\\');
    if (slash != std::wstring::npos && !MakeFolders(to.substr(0, slash)))
        return false;
    // FALSE lets the copy replace an existing file.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

static HANDLE OpenForReading(const std::wstring &path)
{
    // Sharing everything lets a file be read while another handle has it open for writing or
    // deletion, if that handle shares reading.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

static bool Read(const ObjectHandle &file, char *buf, DWORD size, DWORD *got)
{
    return ReadFile(file.Get(), buf, size, got, nullptr) != 0;
}

bool SameContent(const std::wstring &a, const std::wstring &b)
{
    if (!IsFile(a) || !IsFile(b) || FileSize(a) != FileSize(b))
        return false;
    ObjectHandle ra(OpenForReading(a)), rb(OpenForReading(b));
    if (!ra.IsValid() || !rb.IsValid())
        return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        DWORD ga = 0, gb = 0;
        if (!Read(ra, ba.data(), (DWORD)ba.size(), &ga) || !Read(rb, bb.data(), (DWORD)bb.size(), &gb) || ga != gb)
            return false;
        // Both reads returned the same count, so 0 means that both files ended together without a
        // difference.
        if (ga == 0)
            return true;
        if (memcmp(ba.data(), bb.data(), ga) != 0)
            return false;
    }
}

// A file that can't be opened leaves `bytes` untouched; a read that fails midway returns false
// with the part read so far in it.
bool ReadBytes(const std::wstring &path, std::string *bytes)
{
    ObjectHandle file(OpenForReading(path));
    if (!file.IsValid())
        return false;
    bytes->clear();
    char buf[65536];
    DWORD got = 0;
    while (Read(file, buf, sizeof(buf), &got)) {
        if (got == 0)
            return true;
        bytes->append(buf, got);
    }
    return false;
}

bool WriteBytes(const std::wstring &path, const std::string &bytes)
{
    ObjectHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    DWORD written = 0;
    // CREATE_ALWAYS has already emptied the file, so empty content needs no write. The count check
    // also turns content beyond the DWORD range into a failure.
    return bytes.empty() || (WriteFile(file.Get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
                             written == bytes.size());
}

std::string ReadBytesOrEmpty(const std::wstring &path)
{
    std::string bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

bool WriteWithFolders(const std::wstring &path, const std::string &bytes)
{
    size_t slash = path.find_last_of(L'\\');
    return (slash == std::wstring::npos || MakeFolders(path.substr(0, slash))) && WriteBytes(path, bytes);
}

void RemoveTree(const std::wstring &path)
{
    DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return;
    // Windows refuses to delete read-only files and folders, so the attribute goes first.
    SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    // For a folder link the search is skipped and RemoveDirectoryW below removes the link alone,
    // leaving its target's content in place.
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        FindHandle find(FindFirstFileW((path + L"\\*").c_str(), &fd));
        if (find.IsValid()) {
            do {
                if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                    RemoveTree(path + L"\\" + fd.cFileName);
            } while (FindNextFileW(find.Get(), &fd));
        }
    }
    RemoveDirectoryW(path.c_str());
}
