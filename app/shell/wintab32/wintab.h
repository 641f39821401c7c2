// The tablet interface the program binds by name from "WINTAB32.DLL" (Wintab 1.1 meanings):
// contexts on a window, categories and items of WTInfoA, packets of the five fields the
// program asks for, and the messages posted to the context's window.
#pragma once

#include <windows.h>

typedef HANDLE HCTX;
typedef LONG FIX32;

#define WTI_DEFCONTEXT 4
#define WTI_DEVICES 100
#define WTI_CURSORS 200
#define CSR_NAME 1
#define CSR_BUTTONMAP 7
#define CSR_NPBUTTON 9
#define CSR_NPBTNMARKS 10
#define DVC_NPRESSURE 15

#define PK_CURSOR 0x0020
#define PK_BUTTONS 0x0040
#define PK_X 0x0080
#define PK_Y 0x0100
#define PK_NORMAL_PRESSURE 0x0400
#define CXO_MESSAGES 0x0004
#define CXO_CSRMESSAGES 0x0008

#define WT_DEFBASE 0x7FF0
#define WT_PACKET (WT_DEFBASE + 0)
#define WT_PROXIMITY (WT_DEFBASE + 5)
#define WT_INFOCHANGE (WT_DEFBASE + 6)
#define WT_CSRCHANGE (WT_DEFBASE + 7)

typedef struct tagAXIS {
  LONG axMin, axMax;
  UINT axUnits;
  FIX32 axResolution;
} AXIS;

typedef struct tagLOGCONTEXTA {
  char lcName[40];
  UINT lcOptions, lcStatus, lcLocks, lcMsgBase, lcDevice, lcPktRate;
  DWORD lcPktData, lcPktMode, lcMoveMask, lcBtnDnMask, lcBtnUpMask;
  LONG lcInOrgX, lcInOrgY, lcInOrgZ, lcInExtX, lcInExtY, lcInExtZ;
  LONG lcOutOrgX, lcOutOrgY, lcOutOrgZ, lcOutExtX, lcOutExtY, lcOutExtZ;
  FIX32 lcSensX, lcSensY, lcSensZ;
  BOOL lcSysMode;
  int lcSysOrgX, lcSysOrgY, lcSysExtX, lcSysExtY;
  FIX32 lcSysSensX, lcSysSensY;
} LOGCONTEXTA;

// the packet of the fields cursor, buttons, x, y, normal pressure
typedef struct tagLVPACKET {
  UINT pkCursor;
  DWORD pkButtons;
  LONG pkX, pkY;
  UINT pkNormalPressure;
} LVPACKET;

typedef UINT (*WTINFOA)(UINT category, UINT index, LPVOID out);
typedef HCTX (*WTOPENA)(HWND window, LOGCONTEXTA *context, BOOL enable);
typedef BOOL (*WTQUEUESIZESET)(HCTX, int size);
typedef BOOL (*WTCLOSE)(HCTX);
typedef BOOL (*WTOVERLAP)(HCTX, BOOL);
typedef BOOL (*WTENABLE)(HCTX, BOOL);
typedef BOOL (*WTGETA)(HCTX, LOGCONTEXTA *);
typedef int (*WTPACKETSGET)(HCTX, int max, LPVOID packets);
typedef int (*WTDATAPEEK)(HCTX, UINT begin, UINT end, int max, LPVOID packets, int *count);
typedef BOOL (*WTPACKET)(HCTX, UINT serial, LPVOID packet);

// The test source of the module: a script of what the pen does. It replaces the display's pen
// from the first call that configures it.
typedef struct tagLVTABLETCURSOR {
  char name[32];
  BYTE pressureButton;   // logical button tied to normal pressure, before the map
  BYTE buttonMap[32];
  UINT mapLength;
  UINT releaseMark, pressMark;
} LVTABLETCURSOR;
typedef void (*LVTABLETTESTRESET)(void);
typedef void (*LVTABLETTESTDEVICE)(LONG pressureMin, LONG pressureMax, BOOL present);
typedef void (*LVTABLETTESTCURSOR)(UINT cursor, const LVTABLETCURSOR *info);
typedef void (*LVTABLETTESTPROXIMITY)(BOOL in);
typedef UINT (*LVTABLETTESTPACKET)(UINT cursor, DWORD buttons, LONG x, LONG y, UINT pressure);  // answers the serial
typedef void (*LVTABLETTESTDISPLAYSOURCE)(void);  // the display's pen is the source again
