#include "zip_archive.h"
#include <windows.h>
#include <zip.h>
#include <iowin32.h>  // after zip.h, whose zlib macros it uses
#include "common/handles.h"
#include "files.h"
#include "temp_dir.h"
#include "text.h"


namespace {

// General purpose bit 11: the entry's name is UTF-8.
const uLong kUtf8NameFlag = 1 << 11;
// Made on NTFS, to version 6.3 of the format (the one with the UTF-8 flag).
// Debian's unzip reads the names of entries made on FAT, minizip's default,
// in an OEM code page whatever the flag says.
const uLong kMadeByNtfs = 11 << 8 | 63;
const DWORD kCopyBlock = 1 << 20;

// An archive open for writing; closed, central directory and all, by Close
// or, unfinished, when it goes out of scope.
class ZipWriter {
public:
    explicit ZipWriter(const std::wstring &path)
    {
        zlib_filefunc64_def io;
        // The wide functions, so that the archive's own path may be Cyrillic.
        fill_win32_filefunc64W(&io);
        zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    }
    ~ZipWriter() { Close(); }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;
    bool IsOpen() const { return zip_ != nullptr; }
    zipFile Get() const { return zip_; }
    bool Close()
    {
        bool ok = zip_ && zipClose(zip_, nullptr) == ZIP_OK;
        zip_ = nullptr;
        return ok;
    }

private:
    zipFile zip_ = nullptr;
};

// The entry's time as the zip format keeps it: local time, DOS resolution.
uLong DosTime(const FILETIME &written)
{
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return uLong(date) << 16 | time;
}

std::string EntryName(const std::wstring &topName, const std::wstring &rel, bool folder)
{
    std::string name = Utf8(rel.empty() ? topName : topName + L"\\" + rel);
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return folder ? name + "/" : name;
}

bool OpenEntry(zipFile zip, const std::string &name, uLong dosTime, bool folder, bool large)
{
    zip_fileinfo info = {};
    info.dosDate = dosTime;
    info.external_fa = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    return zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   folder ? 0 : Z_DEFLATED, folder ? 0 : Z_BEST_COMPRESSION, 0, -MAX_WBITS,
                                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByNtfs, kUtf8NameFlag,
                                   large ? 1 : 0) == ZIP_OK;
}

enum class AddResult { Added, Unreadable, Unwritable };

AddResult AddFolder(zipFile zip, const std::wstring &path, const std::string &name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return AddResult::Unreadable;
    return OpenEntry(zip, name, DosTime(data.ftLastWriteTime), true, false) && zipCloseFileInZip(zip) == ZIP_OK
               ? AddResult::Added
               : AddResult::Unwritable;
}

AddResult AddFile(zipFile zip, const std::wstring &path, const std::string &name, void *buffer)
{
    ObjectHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    FILETIME written;
    LARGE_INTEGER size;
    if (!file.IsValid() || !GetFileTime(file.Get(), nullptr, nullptr, &written) ||
        !GetFileSizeEx(file.Get(), &size))
        return AddResult::Unreadable;
    // Zip64 fields only where the plain ones cannot hold the size, so that
    // older tools read every other entry.
    if (!OpenEntry(zip, name, DosTime(written), false, size.QuadPart >= 0xFFFFFFFFLL))
        return AddResult::Unwritable;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, kCopyBlock, &got, nullptr))
            return AddResult::Unreadable;
        if (got == 0)
            break;
        if (zipWriteInFileInZip(zip, buffer, got) != ZIP_OK)
            return AddResult::Unwritable;
    }
    return zipCloseFileInZip(zip) == ZIP_OK ? AddResult::Added : AddResult::Unwritable;
}

} // namespace

bool WriteFolderZip(const std::wstring &folder, const std::wstring &topName, const std::wstring &zipPath,
                    std::wstring *message)
{
    // Where the zip writer fails on its own rather than the system, no
    // older error may pass for the reason: each step starts from none.
    SetLastError(ERROR_SUCCESS);
    ZipWriter zip(zipPath);
    HeapBlock buffer(kCopyBlock);
    if (!buffer.Get())
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // HeapAlloc does not say
    if (!zip.IsOpen() || !buffer.Get()) {
        *message = WithSystemError(L"cannot create the zip archive " + zipPath);
        return false;
    }
    std::vector<TreeEntry> entries = ListTree(folder);
    // The top folder itself comes first.
    entries.insert(entries.begin(), TreeEntry{L"", true});
    for (const TreeEntry &e : entries) {
        std::wstring path = e.rel.empty() ? folder : folder + L"\\" + e.rel;
        std::string name = EntryName(topName, e.rel, e.folder);
        SetLastError(ERROR_SUCCESS);
        AddResult result = e.folder ? AddFolder(zip.Get(), path, name) : AddFile(zip.Get(), path, name, buffer.Get());
        if (result == AddResult::Unreadable) {
            *message = WithSystemError(L"cannot read " + path + L" to put it in the zip archive");
            return false;
        }
        if (result == AddResult::Unwritable) {
            *message = WithSystemError(L"cannot write " + path + L" to the zip archive " + zipPath);
            return false;
        }
    }
    SetLastError(ERROR_SUCCESS);
    if (!zip.Close()) {
        *message = WithSystemError(L"cannot finish the zip archive " + zipPath);
        return false;
    }
    return true;
}
