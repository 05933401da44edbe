// The main window's labels: its buttons, which the log's messages name too
// (common/messages.h), and the About box's title. res/setup.rc labels the
// buttons from here, so they are narrow (UTF-8) literals: windres reads no
// wide one. Joined to a wide literal, as L"" LABEL_EXIT, one is wide.
#pragma once

#define LABEL_INSTALL "Установить"
// The same button, while it removes the translation instead.
#define LABEL_REMOVE "Удалить"
// The same button, while it replaces an older translation by this one.
#define LABEL_UPDATE "Обновить"
#define LABEL_EXIT "Выход"
#define LABEL_ABOUT_BOX "О программе"
// The button that opens the About box: the box's title and an ellipsis.
#define LABEL_ABOUT LABEL_ABOUT_BOX "..."
