#include "installations.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include "common/state.h"
#include "programs.h"
#include "temp_dir.h"

std::wstring PatchesFolder(const std::wstring &package)
{
    std::wstring slot = PackagePath(kSlotFormat, package, L"");
    return slot.substr(0, slot.size() - 1);
}

// Works bit by bit, without a table, on the reflected CRC-32 polynomial. The value is inverted on
// entry and on exit, so an earlier result passed as `crc` continues it: the CRC of "ab" is that of
// "b" started with that of "a".
uint32_t ReferenceCrc32(const std::string &bytes, uint32_t crc)
{
    crc = ~crc;
    for (unsigned char b : bytes) {
        crc ^= b;
        // The subtraction gives a mask of all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied only for a set bit.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Repeatable filler: the same pattern gives the same bytes, and a shorter result is the beginning
// of a longer one.
std::string Noise(uint64_t size, uint32_t pattern)
{
    std::string bytes(size, '\0');
    // The + 1 gives pattern 0 a seed of 1; the shifts and XORs below could never leave a state of
    // 0.
    uint32_t x = pattern * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps four bits of each byte, so the values run from 0 to 15 and the filler can still be
        // compressed, to about half its size.
        uint32_t word = x & 0x0F0F0F0F;
        for (size_t k = 0; k < 4 && i + k < bytes.size(); k++)
            bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
    return bytes;
}

// Makes a changed version whose content shifts further with each word, unlike TranslateInPlace.
// The word takes 14 bytes in UTF-8 and replaces 10, so each one adds 4. An input of 1000 bytes
// gets words at 0 and 700 and grows to 1008, and the closing word makes it 1022.
std::string Translate(const std::string &bytes)
{
    static const std::string kWord = "перевод";
    const size_t every = 700, replaced = 10;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / every * (kWord.size() - replaced) + 64);
    size_t in = 0;
    // A word replaces `replaced` bytes at every `every`-th byte of the result.
    for (size_t at = 0;; at += every) {
        // Copies up to the next multiple of 700 in the result or to the end of the input. After
        // the word at 0, which leaves 14 bytes written, that is 686 bytes.
        size_t copy = std::min(at > out.size() ? at - out.size() : 0, bytes.size() - in);
        out.append(bytes, in, copy);
        in += copy;
        // Stops while at most 10 bytes are left, so `in` never passes the end; the append after
        // the loop takes this rest over unchanged.
        if (bytes.size() - in <= replaced)
            break;
        out += kWord;
        in += replaced;
    }
    out.append(bytes, in, std::string::npos);
    return out + "русский";
}

// Changes bytes without moving any: the first 300 of every `every`-th block of 4096, so with
// `every` 2 the ranges start at 0, 8192 and 16384. Only the ending adds length, 10 bytes. `every`
// must be at least 1, or the loop stays at block 0.
std::string TranslateInPlace(std::string bytes, size_t every)
{
    for (size_t block = 0; block * 4096 < bytes.size(); block += every)
        for (size_t i = block * 4096; i < std::min(bytes.size(), block * 4096 + 300); i++)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    return bytes + "translated";
}

namespace {

// Content like a resource library's: records that name the file, each with
// bytes that only a binary copy keeps (NUL, Ctrl-Z, CR LF, 0xFF).
std::string Records(const std::wstring &name)
{
    // The literal holds a NUL, so its length comes from sizeof, less the terminator: 5 bytes. An
    // append without a length would stop after CR LF.
    static const char kBinaryTail[] = "\r\n\0\x1a\xff";
    std::string bytes;
    for (int i = 0; i < 300; i++) {
        bytes += Utf8(name) + " #" + std::to_string(i) + ": original text";
        bytes.append(kBinaryTail, sizeof(kBinaryTail) - 1);
    }
    return bytes;
}

// A managed file's own records, padded with noise to `size`.
std::string ManagedContent(size_t index, uint64_t size)
{
    // `size` is a minimum: records longer than that are kept whole. The index goes into the noise
    // pattern, so that two managed files don't share their padding.
    std::string bytes = Records(ManagedFiles[index]);
    if (bytes.size() < size)
        bytes += Noise(size - bytes.size(), 100 + static_cast<uint32_t>(index));
    return bytes;
}

uint64_t ManagedSize(const std::wstring &name, const InstallationSize &size)
{
    // Without a backslash find_last_of gives npos, and npos + 1 is 0, so a bare name is taken
    // whole.
    std::wstring file = name.substr(name.find_last_of(L'\\') + 1);
    if (file == L"SARILib.dll")
        return size.libraryBytes;
    if (file == L"Resources.dll")
        return size.resourcesBytes;
    if (file == L"SARIResources.dll")
        return size.sariResourcesBytes;
    // Asks for no padding, which leaves the file with its records alone.
    return 0;
}

// The language folder's other files, their sizes varying around the mean as
// real resource files do.
void AddLanguageFiles(FileTree *tree, const std::wstring &folder, const InstallationSize &size, uint32_t pattern)
{
    // The max avoids a division by zero when no files are wanted. Sizes then run from half to one
    // and a half times `each`: for 600 they are 300, 400 and so on up to 900, then 300 again, with
    // a mean of 600 over seven files.
    uint64_t each = size.languageBytes / std::max(1, size.languageFiles);
    for (int i = 0; i < size.languageFiles; i++) {
        std::wstring rel = i < size.pluginFiles
                               ? std::wstring(kPluginsFolder) + L"\\Group" + std::to_wstring(i % 4) + L"\\plugin" +
                                     std::to_wstring(i) + L".plg"
                               : L"Folder" + std::to_wstring(i % 20) + L"\\item" + std::to_wstring(i) + L".dat";
        (*tree)[folder + rel] = Noise(each / 2 + (each * (i % 7)) / 6, pattern + i);
    }
}

} // namespace

// ManagedFiles ends with a null pointer, and its entry 0 is the program, which gets the caller's
// bytes instead of records. Noise is only appended to these, so the given program stays intact at
// the start of the file.
FileTree ManagedFilesAsShipped(const std::string &program, const InstallationSize &size)
{
    FileTree t;
    for (size_t i = 1; ManagedFiles[i]; i++)
        t[ManagedFiles[i]] = ManagedContent(i, ManagedSize(ManagedFiles[i], size));
    std::string &exe = t[ManagedFiles[0]] = program;
    if (exe.size() < size.programBytes)
        exe += Noise(size.programBytes - exe.size(), 7);
    return WithFolders(t);
}

FileTree SibeliusAsShipped(const std::string &program, const InstallationSize &size)
{
    FileTree t = ManagedFilesAsShipped(program, size);
    t[L"Sibelius.ini"] = "[Settings]\r\nLanguage=en\r\n";
    t[L"Help\\Readme.txt"] = "readme";
    t[L"Scores\\Examples\\Orchestral\\Symphony.sib"] = "score";
    t[L"Resources\\fr.lproj\\Aide.txt"] = "aide";
    t[kEnglish + L"Help.txt"] = "help";
    t[kEnglish + L"Strings\\Menus.txt"] = "File Edit View";
    t[kEnglish + kPluginsFolder + L"\\Readme.txt"] = "about plug-ins";
    t[kEnglish + kPluginsFolder + L"\\Tools\\Arrange.plg"] = "plug-in";
    t[kSpanish + L"Help.txt"] = "ayuda";
    t[kSpanish + L"Strings\\Menus.txt"] = "Archivo Editar Ver";
    // Has no English counterpart, so it is gone from the tree that Prepared returns.
    t[kSpanish + L"Solo español.txt"] = "hola";
    t[kSpanish + kPluginsFolder + L"\\Herramientas\\Arreglar.plg"] = "complemento";
    // The starting patterns lie 49000 apart, so up to that many files per language get different
    // patterns in the two folders.
    AddLanguageFiles(&t, kEnglish, size, 1000);
    AddLanguageFiles(&t, kSpanish, size, 50000);
    return WithFolders(t);
}

// The Spanish folder loses all it had, its plug-ins included, and gets a copy of the English one
// without the plug-ins. English Strings\Menus.txt, for instance, appears there with its English
// text.
FileTree Prepared(const FileTree &shipped)
{
    const std::wstring plugins = std::wstring(kPluginsFolder) + L"\\";
    FileTree t = Without(shipped, kSpanish);
    // The map is sorted, so all names that begin with kEnglish follow one another and the loop can
    // end at the first other name.
    for (auto it = shipped.lower_bound(kEnglish);
         it != shipped.end() && it->first.compare(0, kEnglish.size(), kEnglish) == 0; ++it) {
        std::wstring rel = it->first.substr(kEnglish.size());
        if (rel.compare(0, plugins.size(), plugins) != 0)
            t[kSpanish + rel] = it->second;
    }
    // The loop skipped the plug-ins folder along with its content, so the empty folder is put back
    // here.
    t[kSpanish + plugins] = "";
    return WithFolders(t);
}

// Where both have a name, `files` wins over the prepared tree.
FileTree AtPatchTime(const FileTree &shipped, const FileTree &files)
{
    return Overlay(Prepared(shipped), files);
}

// A Spanish file was copied from the English one of the same relative name, so that is where its
// bytes are found in the shipped tree. Other names stay as they are.
std::wstring SourceAtPatchTime(const std::wstring &name)
{
    return name.compare(0, kSpanish.size(), kSpanish) == 0 ? kEnglish + name.substr(kSpanish.size()) : name;
}

// `shipped` must hold the managed files named here, since at() throws for a missing one.
FileTree TranslationOf(const FileTree &shipped)
{
    const std::wstring fr = L"Resources\\fr.lproj\\", it = L"Resources\\it.lproj\\", de = L"Resources\\de.lproj\\";
    // The Spanish Resources.dll is taken from here, not from `shipped`: by then it is the English
    // copy, so its translation has the same bytes as that of the English file.
    const FileTree prepared = Prepared(shipped);
    return Overlay(prepared, {
        // Managed files, changed in some language folders and not in others.
        {L"Sibelius.exe", Translate(shipped.at(L"Sibelius.exe"))},
        {kEnglish + L"Resources.dll", Translate(shipped.at(kEnglish + L"Resources.dll"))},
        {kSpanish + L"Resources.dll", Translate(prepared.at(kSpanish + L"Resources.dll"))},
        {fr + L"SARIResources.dll", Translate(shipped.at(fr + L"SARIResources.dll"))},
        {it + L"Resources.dll", Translate(shipped.at(it + L"Resources.dll"))},
        {it + L"SARIResources.dll", Translate(shipped.at(it + L"SARIResources.dll"))},
        {de + L"Resources.dll", Translate(shipped.at(de + L"Resources.dll"))},
        // The Spanish folder: one copied English file translated, new ones
        // nested and among the plug-ins.
        {kSpanish + L"Strings\\Menus.txt", "Файл Правка Вид"},
        {kSpanish + L"New\\Deep\\Notes.txt", "заметки"},
        {kSpanish + kPluginsFolder + L"\\Русские\\Транслит.plg", "модуль"},
        // Elsewhere: replaced and new files, a new nested folder, an empty one.
        {kEnglish + L"Strings\\Menus.txt", "File Edit View Notes"},
        {L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"},
        {L"ReadMe-ru.txt", "о переводе"},
        {L"Help\\Перевод.txt", "перевод"},
        {L"Fonts\\Cyrillic\\Opus Text.ttf", "шрифт"},
        {L"Scores\\Русские партитуры\\", ""},
    });
}

FileTree InFilesFolder(const FileTree &files)
{
    // Starting with the folder's own entry keeps it in the result even when `files` is empty.
    FileTree tree = {{kFilesEntry, ""}};
    for (const auto &entry : files)
        tree[InFiles(entry.first)] = entry.second;
    return WithFolders(tree);
}

FileTree EmptyPackage()
{
    return {{kFilesEntry, ""}, {kPatchesEntry, ""}};
}

// The checksums are those of the shipped bytes, before any translation. Every managed file must be
// in `shipped`, or at() throws.
FileTree ChecksumFiles(const FileTree &shipped)
{
    FileTree tree;
    for (size_t i = 0; ManagedFiles[i]; i++)
        tree[Checksum(ManagedFiles[i])] = Le32(ReferenceCrc32(shipped.at(ManagedFiles[i])));
    return WithFolders(tree);
}

// An empty `decoder` means a package without one. The entry is created before the file is read, so
// after a failure the package may hold an empty program and should not be used.
bool AddPrograms(FileTree *package, const std::wstring &setup, const std::wstring &decoder)
{
    return ReadBytes(setup, &(*package)[PackagePath(kSetupFormat, L"")]) &&
           (decoder.empty() || ReadBytes(decoder, &(*package)[PackagePath(kDecoderFormat, L"")]));
}

bool AddDelta(FileTree *package, const std::wstring &encoder, const std::wstring &name, const std::string &from,
              const std::string &to, std::string *output)
{
    // The encoder works on files: the two versions are written out, and the
    // delta read back, in a folder of its own.
    TempDir scratch;
    // Starts as a failure, so a code that was never set isn't taken for success. The package is
    // changed only after all steps have worked.
    DWORD code = 1;
    std::string delta;
    if (!WriteBytes(scratch / L"from", from) || !WriteBytes(scratch / L"to", to) ||
        !EncodeDelta(encoder, scratch / L"from", scratch / L"to", scratch / L"delta", &code, output) || code != 0 ||
        !ReadBytes(scratch / L"delta", &delta))
        return false;
    (*package)[Delta(name)] = std::move(delta);
    *package = WithFolders(std::move(*package));
    return true;
}

std::wstring JournalRecordText(JournalKind kind, unsigned number, const std::wstring &arg)
{
    std::wstring text = KindInfo(kind).letter + std::to_wstring(number) + L"\t" + arg;
    char crc[9];
    snprintf(crc, sizeof(crc), "%08x", static_cast<unsigned>(ReferenceCrc32(Utf16Bytes(text))));
    return text + L"\t" + FromUtf8(crc) + L"\r\n";
}

JournalRead ReadJournalAt(const std::wstring &path)
{
    JournalRead result;
    std::string bytes;
    const size_t folderEnd = path.rfind(L'\\');
    const size_t targetEnd = folderEnd == std::wstring::npos ? folderEnd : path.rfind(L'\\', folderEnd - 1);
    if (targetEnd == std::wstring::npos || !ReadBytes(path, &bytes))
        return result;
    const std::wstring target = path.substr(0, targetEnd), folder = path.substr(0, folderEnd);
    const JournalPlace place = folder == BackupFolder(target) ? JournalPlace::Backup : JournalPlace::WorkFolder;
    // The journal checks its names against the target folder, which the
    // tests' own process does not otherwise name.
    const std::wstring before = TargetDir;
    Journal journal;
    result.read = SetTargetDir(target.c_str()) && journal.ReadBytes(bytes.data(), bytes.size(), place);
    SetTargetDir(before.c_str());
    result.damaged = journal.Damaged();
    result.committed = journal.Committed();
    result.removing = journal.Removing();
    for (size_t i = 0; result.read && i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        result.changes.push_back({r.kind, r.number, r.arg, r.undone});
    }
    return result;
}

// The bytes as they lie in memory, two per wchar_t on Windows, with no byte order mark and no
// terminator.
std::string Utf16Bytes(const std::wstring &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(wchar_t));
}

std::string CreatedListText(const std::vector<std::wstring> &names)
{
    std::wstring list;
    for (const std::wstring &name : names)
        list += name + L"\r\n";
    char crc[9];
    snprintf(crc, sizeof(crc), "%08x", static_cast<unsigned>(ReferenceCrc32(Utf16Bytes(list))));
    return Utf16Bytes(list + FromUtf8(crc) + L"\r\n");
}

namespace {

std::wstring AsText(const std::string &bytes)
{
    return std::wstring(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The comparison includes the backslash, so for the folder Help it accepts Help\Readme.txt but not
// Helper.txt.
bool AtOrBelow(const std::wstring &name, const std::wstring &folder)
{
    return name == folder || name == folder + L"\\" || name.compare(0, folder.size() + 1, folder + L"\\") == 0;
}

} // namespace

std::string VersionRecordText(const std::string &version)
{
    const std::string line = version + "\r\n";
    char crc[9];
    snprintf(crc, sizeof(crc), "%08x", static_cast<unsigned>(ReferenceCrc32(line)));
    return line + crc + "\r\n";
}

FileTree WithBackup(const FileTree &installed, const FileTree &shipped, const FileTree &atPatchTime,
                    const std::wstring &target, const std::string &setup, const std::string &version)
{
    const FileTree prepared = Prepared(shipped);
    const std::wstring backup = BackupFolder(L"") + L"\\";
    FileTree tree = installed;
    tree[backup] = "";
    tree[backup + kSetupCopyName] = setup;
    if (!version.empty())
        tree[backup + kInstalledVersionName] = VersionRecordText(version);
    const std::wstring journalPath = BackupFolder(target) + L"\\" + kJournalName;
    tree[backup + kJournalName] = ReadBytesOrEmpty(journalPath);
    // The replacements keep originals in the target's files: each one's
    // name and number. (The entry's values a takeover keeps are not files
    // of these trees.)
    std::vector<std::pair<std::wstring, std::wstring>> replacements;
    for (const JournalChange &change : ReadJournalAt(journalPath).changes) {
        if (KindInfo(change.kind).keepsOriginal && KindInfo(change.kind).NamesTarget())
            replacements.emplace_back(change.arg, std::to_wstring(change.number));
    }
    std::vector<std::wstring> replaced, created;
    for (size_t i = 0; i < replacements.size(); i++) {
        const std::wstring &arg = replacements[i].first;
        const std::wstring original = backup + L"o" + replacements[i].second;
        replaced.push_back(arg);
        // A file the patching step rebuilt differs from what it was at patch
        // time, and its last replacement is the patching step's.
        bool later = false;
        for (size_t k = i + 1; k < replacements.size() && !later; k++)
            later = replacements[k].first == arg;
        auto now = installed.find(arg), atPatch = atPatchTime.find(arg);
        bool rebuilt = !later && now != installed.end() && atPatch != atPatchTime.end() && now->second != atPatch->second;
        const FileTree &before = rebuilt ? atPatchTime : arg == kSpanishFolder ? shipped : prepared;
        for (const auto &entry : before) {
            if (AtOrBelow(entry.first, arg))
                tree[original + entry.first.substr(arg.size())] = entry.second;
        }
    }
    // Each file with its size and CRC-32, as the installation left it.
    for (const auto &entry : installed) {
        bool ours = !shipped.count(entry.first);
        for (const std::wstring &name : replaced)
            ours = ours || AtOrBelow(entry.first, name);
        if (!ours)
            continue;
        char crc[9];
        snprintf(crc, sizeof(crc), "%08x", static_cast<unsigned>(ReferenceCrc32(entry.second)));
        const bool isFolder = !entry.first.empty() && entry.first.back() == L'\\';
        created.push_back(isFolder ? entry.first
                                   : entry.first + L"\t" + std::to_wstring(entry.second.size()) + L"\t" +
                                         FromUtf8(crc));
    }
    // The list as written, when it names exactly what was created.
    const std::wstring written = AsText(ReadBytesOrEmpty(BackupFolder(target) + L"\\" + kCreatedListName));
    std::vector<std::wstring> listed;
    for (size_t at = 0, end; (end = written.find(L"\r\n", at)) != std::wstring::npos; at = end + 2)
        listed.push_back(written.substr(at, end - at));
    std::vector<std::wstring> names(listed.begin(), listed.empty() ? listed.end() : listed.end() - 1);
    // A file of the new Spanish folder that a later step replaced again is
    // listed twice.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    tree[backup + kCreatedListName] = names == created ? Utf16Bytes(written) : CreatedListText(created);
    return tree;
}

std::wstring UninstallEntryFor(const std::wstring &target, unsigned estimatedKb, const std::string &version)
{
    const std::wstring setup = L"\"" + BackupFolder(target) + L"\\" + kSetupCopyName + L"\" /UNINSTALL";
    SYSTEMTIME today;
    GetLocalTime(&today);
    WCHAR date[16];
    wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    return L"DisplayIcon = " + BackupFolder(target) + L"\\" + kSetupCopyName + L",0\n"
           L"DisplayName = Русский перевод для Sibelius 6.2\n"
           L"DisplayVersion = " + (version.empty() ? std::wstring(kInstallerVersionText) : FromUtf8(version)) + L"\n"
           L"EstimatedSize = dword:" + std::to_wstring(estimatedKb) + L"\n"
           L"InstallDate = " + date + L"\n"
           L"InstallLocation = " + BackupFolder(target) + L"\n"
           L"NoModify = dword:1\n"
           L"NoRepair = dword:1\n"
           L"Publisher = Команда русской локализации\n"
           L"QuietUninstallString = " + setup + L" /S\n"
           L"UninstallString = " + setup + L"\n";
}
