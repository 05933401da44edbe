// Where someone's file is kept aside, below the folder for added files: the
// same place for the removal that moves it there and the undo of an update
// that moves it back, numbered before the extension where a name is taken.
#include <gtest/gtest.h>
#include "checks/package.h"
#include "install/undo.h"
#include "target_folder.h"

namespace {

class AsidePathTest : public TargetFolderTest {};

TEST_F(AsidePathTest, TheNumberGoesBeforeTheLastPartsExtension)
{
    const std::wstring folder = target_.Path() + L"\\Файлы, добавленные после установки перевода\\";
    const struct Case {
        const wchar_t *name;
        unsigned number;
        const wchar_t *aside;
    } cases[] = {
        {L"Мой файл.txt", 1, L"Мой файл.txt"},
        {L"Мой файл.txt", 2, L"Мой файл (2).txt"},
        {L"Resources\\es.lproj\\Заметки.txt", 12, L"Resources\\es.lproj\\Заметки (12).txt"},
        {L"архив.tar.gz", 3, L"архив.tar (3).gz"},
        {L"Без расширения", 2, L"Без расширения (2)"},
        // A dot in a folder's name is no extension of the file's.
        {L"Версия 1.5\\Файл", 2, L"Версия 1.5\\Файл (2)"},
        // Nor is a leading dot.
        {L"Свои\\.настройки", 2, L"Свои\\.настройки (2)"},
        {L"Свои\\Папка", 999, L"Свои\\Папка (999)"},
    };
    for (const Case &c : cases) {
        WCHAR path[kWalkPathChars];
        ASSERT_TRUE(AsidePath(c.name, c.number, path)) << Utf8(c.name);
        EXPECT_EQ(Utf8(folder + c.aside), Utf8(path)) << Utf8(c.name) << " " << c.number;
    }
}

} // namespace
