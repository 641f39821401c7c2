// What the script's commands do: the selection commands ("SELECT AREA"), the system
// commands ("SYSTEM"), the tool runner of the plug-in tool commands ("TOOLS") and the
// clipboard's device-independent bitmaps.
//
// The library fills the slots of the selection and system commands itself
// (InstallScriptCommands) and installs the tool runner; what needs the main program (open a
// file, save a copy, write a sequence frame, close an image, read a selection file, make a
// layer active) goes through the hooks the program sets (SetLangProgramHooks). A command
// whose hook is missing fails. The "BUILTIN TOOLS" slots are the main program's own.
#pragma once

#include <langrun.h>
#include <rastercore.h>

#include <cstddef>
#include <string>

struct FRAGMENT;

struct LangProgramHooks {
  // "SYSTEM" 0: opens the file as File Open does; non-zero when an image was opened.
  int (*openImage)(const char *path) = nullptr;
  // "SYSTEM" 1: the active image saved under the path without becoming that file (an
  // empty path lets the document ask); non-zero when it was saved.
  int (*saveImageCopy)(const char *path) = nullptr;
  // Sequence frames: the active image's visible layers merged on white and written to the
  // path; kind 0 a device-independent bitmap, 1 TGA, 2 JPEG. Non-zero when written.
  int (*saveSequenceFrame)(const char *path, int kind) = nullptr;
  // "SYSTEM" 12: closes the image window without asking; non-zero when it closed.
  int (*closeImage)(HWND imageWnd) = nullptr;
  // "AddMask": the selection file read into a new fragment (one reference); null when the
  // file cannot be read (the reader reports the error).
  FRAGMENT *(*loadSelection)(const char *path) = nullptr;
  // The run's active-layer index made the document's active layer (index 0 or more).
  void (*setActiveLayer)(HWND imageWnd, int index) = nullptr;
};
LVEXPORT void SetLangProgramHooks(const LangProgramHooks &hooks);
LVEXPORT const LangProgramHooks &GetLangProgramHooks();

// Fills the "SELECT AREA" and "SYSTEM" slots and installs the tool runner.
LVEXPORT void InstallScriptCommands();
LVEXPORT void InstallSelectionCommands();
LVEXPORT void InstallSystemCommands();
LVEXPORT void InstallToolRunner();  // SetToolCommandRunner with the runner below

// ---- selections ------------------------------------------------------------------------
// The folder "Macroses/TEMP" beside the program (created when missing, both levels), with
// no separator at the end; empty when it cannot be made.
LVEXPORT std::string GetMacroTempFolder();
// A new file name for a selection file in that folder: "LANG" and a unique part; empty when
// none can be made. The file is created (empty) so that the name stays taken.
LVEXPORT std::string NewMacroTempFile();

// ---- device-independent bitmaps ----------------------------------------------------------
// A new work area (one reference) from a packed bitmap (header, colour table, rows) of
// `size` bytes: 1, 4, 8 bits with their colour table, 16 bits (5-5-5 or bit fields), 24
// bits, 32 bits (plain or bit fields), bottom-up or top-down. Null for a block that is too
// short for its header, table or rows, for compressed rows, for sizes no work area can have
// and when memory runs out.
LVEXPORT ZkWA2000::WA *DIBToWorkArea(const void *block, size_t size);
// The work area as a packed bitmap in new movable zero-filled global memory (unlocked);
// 1, 4, 8 and 24 bits; 16-bit grey becomes 8-bit grey and 48-bit colour 24-bit. Null when
// memory runs out or for a pixel type it cannot write.
LVEXPORT HGLOBAL WorkAreaToDIB(const ZkWA2000::ReadWA *wa);

// ---- the tool runner -----------------------------------------------------------------------
// Runs the registered tool `toolName` over the work area (the image being edited, or any
// work area) with the argument text read against the format, on the selection *selection
// (null: the whole image), its smooth edge `edgeDegree` (x 10 for the fragment library) and
// `edgeType`. 1 when the tool ran; else 0 with the code in the host's error state.
LVEXPORT int ExecuteToolOnImage(const char *toolName, ZkWA2000::WA *wa, const char *args, const char *format,
                                FRAGMENT **selection, int edgeDegree, int edgeType);
