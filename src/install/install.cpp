#include "install/install.h"
#include "common/progress_log.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/paths.h"
#include "common/state.h"
#include "install/patch.h"
#include "install/tree.h"

InstallResult RunInstall()
{
    if (PrepareLanguageFolder() && CopyPackageFiles() && PatchResources()) {
        WriteInstallMarker();
        AppendLine(L"");
        AppendLine(L"Русский перевод для Sibelius 6 успешно установлен!");
        AppendLine(L"Теперь Вы можете выбрать русский язык в меню");
        AppendLine(L"File > Preferences > Language.");
        return InstallResult::Installed;
    }
    // Nothing is undone: without the marker the next start checks the
    // target again and refuses what is no longer as shipped.
    AppendLine(L"");
    AppendLine(L"Не удалось установить русский язык для Sibelius 6.");
    return InstallResult::Incomplete;
}

// The translation takes the Spanish folder's place: it becomes a copy of the
// English one whose Plugins folder is empty.
bool PrepareLanguageFolder()
{
    BeginStep(L"Подготавливаю установку русского перевода...");
    WCHAR spanish[kPathChars], english[kPathChars], plugins[kPathChars];
    // All three paths are composed before anything is deleted.
    bool ok = ComposePath(spanish, L"%s\\%s", TargetDir, kSpanishFolder) &&
              ComposePath(english, L"%s\\%s", TargetDir, kEnglishFolder) &&
              ComposePath(plugins, L"%s\\%s\\%s", TargetDir, kSpanishFolder, kPluginsFolder) &&
              ClearTree(spanish, false) &&
              CopyTree(english, spanish) &&
              ClearTree(plugins, true);
    AppendLine(ok ? StepOk : StepFailed);
    return ok;
}

// The package's ready-made files are laid over the whole target folder.
bool CopyPackageFiles()
{
    BeginStep(L"Копирую файлы...");
    WCHAR files[kPathChars];
    bool ok = ComposePath(files, kFilesFolderFormat, SetupDir) && CopyTree(files, TargetDir);
    AppendLine(ok ? StepOk : StepFailed);
    return ok;
}
