// The options dialogs of the JPEG 2000 writers.
#include "J2WriterCommon.h"

#include <convuser.h>

#include <cstdio>

namespace j2kw {

namespace {

// Runs the two modal option dialogs, one for JP2 files and one for bare codestreams. A Run
// function copies the caller's options and passes the copy's address to the dialog procedure.
// WM_INITDIALOG stores that pointer as a window property and fills the controls, and later
// messages fetch it back through Options. OK reads the controls into the copy, validates it and
// ends with 1, while Cancel ends with 0. The copy goes back to the caller on a non-zero result.
const char kProp[] = "J2Options";

enum {
    IDC_LOSSLESS = 1001, IDC_LOSSY = 1002, IDC_INTEGER = 1004, IDC_FLOAT = 1005, IDC_RATE = 1006,
    IDC_QUALITY = 1007, IDC_VALUE = 1009, IDC_VALUE_LABEL = 1010, IDC_RATIO_GROUP = 1011, IDC_LAYERS = 1012,
    IDC_LEVELS = 1013, IDC_SLIDER = 1014, IDC_RATE_LABEL = 1015
};

// Gives null when the property is not set, as with commands that arrive before WM_INITDIALOG has
// stored it, so the handlers check before use.
J2Options *Options(HWND dlg) {
    return static_cast<J2Options *>(convuser::User().GetPropA(dlg, kProp));
}

void ShowValue(HWND dlg, double v, const char *format) {
    char text[64];
    FormatDouble(text, sizeof text, format, v);
    convuser::User().SetDlgItemTextA(dlg, IDC_VALUE, text);
}

double ReadValue(HWND dlg) {
    char text[65] = "";
    convuser::User().GetDlgItemTextA(dlg, IDC_VALUE, text, sizeof text);
    return ParseDouble(text);
}

void ReadCounts(HWND dlg, J2Options &o) {
    BOOL ok = FALSE;
    // GetDlgItemInt returns 0 for an empty or unreadable field and the success flag is not looked
    // at, so such a count reaches Validate as 0.
    o.layers = int32_t(convuser::User().GetDlgItemInt(dlg, IDC_LAYERS, &ok, FALSE));
    o.levels = int32_t(convuser::User().GetDlgItemInt(dlg, IDC_LEVELS, &ok, FALSE));
    // The unsigned comparison also catches numbers of 2^31 and up, which turn negative as int32_t.
    // A typed 31 becomes 30 here, before Validate sees it.
    if (uint32_t(o.levels) > 30) o.levels = 30;
}

void EnableLossy(HWND dlg, const int *ids, size_t n, bool on) {
    for (size_t i = 0; i < n; ++i) convuser::User().EnableWindow(convuser::User().GetDlgItem(dlg, ids[i]), on);
}

// Controls that matter for lossy coding only. Layers and levels are not listed, so they stay
// enabled in both modes.
const int kJp2LossyIds[] = {IDC_INTEGER, IDC_FLOAT, IDC_RATIO_GROUP, IDC_RATE, IDC_QUALITY, IDC_VALUE_LABEL, IDC_VALUE};
const int kJpcLossyIds[] = {IDC_RATE_LABEL, IDC_SLIDER, IDC_VALUE};

INT_PTR CALLBACK Jp2Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *o = reinterpret_cast<J2Options *>(lParam);
        convuser::User().SetPropA(dlg, kProp, o);
        convuser::User().CheckRadioButton(dlg, IDC_LOSSLESS, IDC_LOSSY, o->lossless ? IDC_LOSSLESS : IDC_LOSSY);
        convuser::User().CheckRadioButton(dlg, IDC_INTEGER, IDC_FLOAT, o->integer ? IDC_INTEGER : IDC_FLOAT);
        convuser::User().CheckRadioButton(dlg, IDC_RATE, IDC_QUALITY, o->rateMode ? IDC_RATE : IDC_QUALITY);
        // Rate and quality share one edit control, and the mode decides which of them it shows.
        ShowValue(dlg, o->rateMode ? o->rate : o->quality, "%f");
        convuser::User().SetDlgItemInt(dlg, IDC_LAYERS, UINT(o->layers), FALSE);
        convuser::User().SetDlgItemInt(dlg, IDC_LEVELS, UINT(o->levels), FALSE);
        EnableLossy(dlg, kJp2LossyIds, std::size(kJp2LossyIds), !o->lossless);
        return TRUE;
    }
    case WM_COMMAND: {
        J2Options *o = Options(dlg);
        if (!o) break;
        switch (LOWORD(wParam)) {
        case IDC_LOSSLESS:
        case IDC_LOSSY:
            EnableLossy(dlg, kJp2LossyIds, std::size(kJp2LossyIds), LOWORD(wParam) == IDC_LOSSY);
            return TRUE;
        // The edit is refilled from the stored number of the newly chosen mode, which replaces
        // text typed for the other one.
        case IDC_RATE: ShowValue(dlg, o->rate, "%f"); return TRUE;
        case IDC_QUALITY: ShowValue(dlg, o->quality, "%f"); return TRUE;
        case IDOK: {
            o->lossless = convuser::User().IsDlgButtonChecked(dlg, IDC_LOSSLESS) ? 1 : 0;
            o->integer = convuser::User().IsDlgButtonChecked(dlg, IDC_INTEGER) ? 1 : 0;
            o->rateMode = convuser::User().IsDlgButtonChecked(dlg, IDC_RATE) ? 1 : 0;
            // The edit belongs to the mode just read, so rateMode must be set first. The number of
            // the other mode keeps its old value.
            double v = ReadValue(dlg);
            if (o->rateMode) o->rate = v;
            else o->quality = v;
            ReadCounts(dlg, *o);
            Validate(*o);
            convuser::User().RemovePropA(dlg, kProp);
            convuser::User().EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL:
            convuser::User().RemovePropA(dlg, kProp);
            convuser::User().EndDialog(dlg, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// The rate is a fraction, shown as percent and placed on the slider in hundredths of a percent:
// 0.25 gives "25.00" and position 2500. Pass slider as false when the slider itself is the source
// of the change.
void ShowRate(HWND dlg, const J2Options &o, bool slider) {
    ShowValue(dlg, o.rate * 100.0, "%.2f");
    if (slider)
        convuser::User().SendDlgItemMessageA(dlg, IDC_SLIDER, TBM_SETPOS, TRUE, LPARAM(int(o.rate * 10000 + 0.5)));
}

INT_PTR CALLBACK JpcProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *o = reinterpret_cast<J2Options *>(lParam);
        convuser::User().SetPropA(dlg, kProp, o);
        // This dialog offers no choice of quality, so the target is a rate from here on. Cancel
        // drops this along with the copy.
        o->rateMode = 1;
        convuser::User().CheckRadioButton(dlg, IDC_LOSSLESS, IDC_LOSSY, o->lossless ? IDC_LOSSLESS : IDC_LOSSY);
        // The range has to be set before ShowRate, because a trackbar limits a new position to its
        // current range.
        convuser::User().SendDlgItemMessageA(dlg, IDC_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10000));
        convuser::User().SendDlgItemMessageA(dlg, IDC_SLIDER, TBM_SETPAGESIZE, 0, 10);
        ShowRate(dlg, *o, true);
        convuser::User().SetDlgItemInt(dlg, IDC_LAYERS, UINT(o->layers), FALSE);
        convuser::User().SetDlgItemInt(dlg, IDC_LEVELS, UINT(o->levels), FALSE);
        EnableLossy(dlg, kJpcLossyIds, std::size(kJpcLossyIds), !o->lossless);
        return TRUE;
    }
    case WM_HSCROLL: {
        J2Options *o = Options(dlg);
        if (!o) break;
        LRESULT pos = convuser::User().SendDlgItemMessageA(dlg, IDC_SLIDER, TBM_GETPOS, 0, 0);
        // One slider step is 0.01 percent, so position 2510 gives 0.251.
        o->rate = double(pos) * 0.0001;
        ShowRate(dlg, *o, false);
        return TRUE;
    }
    case WM_COMMAND: {
        J2Options *o = Options(dlg);
        if (!o) break;
        switch (LOWORD(wParam)) {
        case IDC_LOSSLESS:
        case IDC_LOSSY:
            EnableLossy(dlg, kJpcLossyIds, std::size(kJpcLossyIds), LOWORD(wParam) == IDC_LOSSY);
            return TRUE;
        case IDC_VALUE:
            // The typed percentage is taken when the edit loses focus, so half-typed numbers are
            // not corrected under the user's hands.
            if (HIWORD(wParam) == EN_KILLFOCUS) {
                double r = ReadValue(dlg) * 0.01;
                // Written as a negated test so that NaN also ends up at the minimum. A typed 0
                // gives 0.0001, and 250 gives 2.5 and then 1.0.
                if (!(r >= 0.0001)) r = 0.0001;
                if (r > 1.0) r = 1.0;
                o->rate = r;
                ShowRate(dlg, *o, true);
                return TRUE;
            }
            break;
        case IDOK:
            o->lossless = convuser::User().IsDlgButtonChecked(dlg, IDC_LOSSLESS) ? 1 : 0;
            // Integer coding follows the lossless choice, since this dialog has no separate
            // control for it.
            o->integer = o->lossless;
            ReadCounts(dlg, *o);
            Validate(*o);
            convuser::User().RemovePropA(dlg, kProp);
            convuser::User().EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            convuser::User().RemovePropA(dlg, kProp);
            convuser::User().EndDialog(dlg, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

INT_PTR RunJp2Dialog(HWND owner, J2Options &o) {
    if (!convuser::User().bound) return -1;
    // Editing a copy keeps the caller's options untouched on Cancel, even though the procedures
    // write to their options while the dialog is open.
    J2Options edit = o;
    INT_PTR r = convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(102), owner, Jp2Proc, LPARAM(&edit));
    if (r != 0) o = edit; // OK, or no dialog could be shown: the options stand
    return r;
}

INT_PTR RunJpcDialog(HWND owner, J2Options &o) {
    if (!convuser::User().bound) return -1;
    J2Options edit = o;
    INT_PTR r = convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(103), owner, JpcProc, LPARAM(&edit));
    if (r != 0) o = edit;
    return r;
}

} // namespace j2kw
