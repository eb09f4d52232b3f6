// Resource numbers of the Windows program: dialog templates, strings, bitmaps and the
// icon. Read by the resource compiler's preprocessor as well as by C++, so plain
// #define lines only.
#ifndef QXV_UI_WIN32_RESOURCE_H
#define QXV_UI_WIN32_RESOURCE_H

#include "ui/win32/control_ids_rc.h"

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

/* Dialog templates */
#define IDD_ABOUTBOX 100
#define IDD_QX_VANTORIX001_DIALOG 102
#define IDD_DATALINK_TYPE 107
#define IDD_NETWORK_CONFIG 108
#define IDD_SELECT_FMP 109
#define IDD_WELCOME 130
#define IDD_COM_CONFIG 146
#define IDD_WIZARD_FINISH 147

/* Strings */
#define IDS_ABOUTBOX 101
#define IDS_WELCOME_TITLE 102
#define IDS_SOCKETS_INIT_FAILED 103
#define IDS_WELCOME_EXPLANATION 104

/* Artwork */
#define IDR_MAINFRAME 128
#define IDB_WELCOME 138
#define IDB_HEADER_BAND 140

/* The About item of the window menu */
#define IDM_ABOUTBOX 0x0010

#endif
