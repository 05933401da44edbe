// Resource identifiers, shared by the resource script and the program.
#pragma once

// setup.exe's icon: the first icon group, which Explorer shows for the file.
#define IDI_SETUP   1

#define IDD_MAIN    101
#define IDB_BANNER  105

#define IDC_EXIT    1001
#define IDC_INSTALL 1002
#define IDC_ABOUT   1003
#define IDC_LOG     1004
