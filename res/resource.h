// Resource identifiers, shared by the resource script and the program.
#pragma once

#define IDD_MAIN    101
#define IDB_BANNER  105

#define IDC_EXIT    1001
#define IDC_INSTALL 1002
#define IDC_ABOUT   1003
#define IDC_LOG     1004
