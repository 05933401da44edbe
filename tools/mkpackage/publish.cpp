#include "publish.h"
#include <windows.h>
#include "checks/marker.h"
#include "checks/package.h"
#include "common/product.h"
#include "readme_text.h"
#include "files.h"
#include "temp_dir.h"
#include "text.h"
#include "zip_archive.h"


namespace {

std::wstring Dotted(const unsigned *parts, size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; i++)
        text += (i ? L"." : L"") + std::to_wstring(parts[i]);
    return text;
}

void ReplaceAll(std::wstring *text, const std::wstring &from, const std::wstring &to)
{
    // The search resumes behind the inserted text, so a replacement may contain what it replaces:
    // in "a\nb" the line feed at 1 becomes CR LF and the search goes on at 3. `from` must not be
    // empty, since an empty string is found at every position.
    for (size_t at = text->find(from); at != std::wstring::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// UTF-8 with a byte-order mark and CR LF line ends: Notepad shows it so on
// every Windows version.
std::string ReadmeBytes()
{
    std::wstring text = kReadmeText;
    ReplaceAll(&text, L"{VERSION}", Dotted(kInstallerVersion, COUNTOF(kInstallerVersion)));
    ReplaceAll(&text, L"{SIBELIUS_VERSION}", Dotted(kTargetVersion, COUNTOF(kTargetVersion)));
    ReplaceAll(&text, L"{DECODER_VERSION}", L"" XDELTA3_VERSION);
    ReplaceAll(&text, L"{LICENCE}", kDecoderLicenceName);
    ReplaceAll(&text, L"{SOURCE}", kDecoderSourceName);
    ReplaceAll(&text, L"{MARKER}", kInstallMarkerName);
    ReplaceAll(&text, L"{VERSION_FILE}", kVersionFileName);
    ReplaceAll(&text, L"{ENTRY_FOLDER}", kUninstallRegistryFolder);
    // Last: the key's name is a GUID in braces.
    ReplaceAll(&text, L"{ENTRY_NAME}", kUninstallRegistryName);
    ReplaceAll(&text, L"\n", L"\r\n");
    return "\xEF\xBB\xBF" + Utf8(text);
}

std::wstring NameOf(const std::wstring &path)
{
    // Without a backslash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of(L'\\') + 1);
}

std::wstring FolderOf(const std::wstring &path)
{
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

void SetPublicationDefaults(const std::wstring &programFolder, Publication *publication)
{
    publication->decoderLicence = programFolder + L"\\" + kDecoderLicenceName;
    publication->decoderSource = programFolder + L"\\" + kDecoderSourceName;
}

// Points into `publication`, so the caller can write the value straight to its field. Null means
// the option is unknown here, which the parser also uses to tell a value from the next option.
std::wstring *PublicationField(const std::wstring &option, Publication *publication)
{
    return option == L"--decoder-licence" ? &publication->decoderLicence
           : option == L"--decoder-source" ? &publication->decoderSource
           : option == L"--zip"            ? &publication->zip
                                           : nullptr;
}

bool CheckPublication(const Publication &publication, std::wstring *message)
{
    // The decoder is free software: a package that ships it without its
    // licence and source may not be handed out.
    if (!IsFile(publication.decoderLicence)) {
        *message = L"the decoder's licence not found: " + publication.decoderLicence;
        return false;
    }
    if (!IsFile(publication.decoderSource)) {
        *message = L"the decoder's source not found: " + publication.decoderSource;
        return false;
    }
    // An empty path means no archive was asked for.
    if (publication.zip.empty())
        return true;
    // MoveFileW does not overwrite, so an existing archive would otherwise stop the run only at
    // its last step.
    if (PathPresent(publication.zip)) {
        *message = L"the zip archive exists already: " + publication.zip;
        return false;
    }
    if (!IsFolder(FolderOf(publication.zip))) {
        *message = L"the zip archive's folder does not exist: " + FolderOf(publication.zip);
        return false;
    }
    return true;
}

bool AddPublicationFiles(const Publication &publication, const std::wstring &package, std::wstring *message)
{
    std::wstring readme = package + L"\\" + kReadmeName;
    if (!WriteBytes(readme, ReadmeBytes())) {
        *message = WithSystemError(L"cannot write " + readme);
        return false;
    }
    for (const auto &copy : {std::make_pair(&publication.decoderLicence, kDecoderLicenceName),
                             std::make_pair(&publication.decoderSource, kDecoderSourceName)}) {
        if (!CopyFileW(copy.first->c_str(), (package + L"\\" + copy.second).c_str(), FALSE)) {
            *message = WithSystemError(L"cannot copy " + *copy.first + L" into the package");
            return false;
        }
    }
    return true;
}

bool PublishPackage(const Publication &publication, const std::wstring &staging, const std::wstring &out,
                    std::wstring *message)
{
    // The archive is written beside its place and renamed into it, the
    // package folder renamed into its place last: a rename is the step least
    // likely to fail, and deleting the archive again undoes the one before.
    std::wstring partialZip;
    if (!publication.zip.empty()) {
        // The process id keeps two runs at once from writing the same partial file.
        partialZip = publication.zip + L".partial-" + std::to_wstring(GetCurrentProcessId());
        if (!WriteFolderZip(staging, NameOf(out), partialZip, message)) {
            DeleteFileW(partialZip.c_str());
            return false;
        }
    }
    bool outWasFolder = IsFolder(out);
    // RemoveDirectoryW refuses a folder that is not empty, so files put there since the inputs
    // were checked are not lost. The folder has to go because MoveFileW needs a free name.
    if (outWasFolder && !RemoveDirectoryW(out.c_str())) {
        *message = WithSystemError(L"cannot replace the empty output folder " + out);
        DeleteFileW(partialZip.c_str());
        return false;
    }
    if (!partialZip.empty() && !MoveFileW(partialZip.c_str(), publication.zip.c_str())) {
        *message = WithSystemError(L"cannot move the zip archive to " + publication.zip);
        DeleteFileW(partialZip.c_str());
        if (outWasFolder)
            CreateDirectoryW(out.c_str(), nullptr);
        return false;
    }
    // A folder can be renamed only within its volume, which is why staging lies beside `out`.
    if (!MoveFileW(staging.c_str(), out.c_str())) {
        *message = WithSystemError(L"cannot move the package to " + out);
        if (!partialZip.empty())
            DeleteFileW(publication.zip.c_str());
        if (outWasFolder)
            CreateDirectoryW(out.c_str(), nullptr);
        return false;
    }
    return true;
}
