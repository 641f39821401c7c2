// The commands the document handles itself: Undo, Redo, Save, Update, Close, Export and
// Reload. While an interactive transform refuses a command, it does nothing and its item is
// disabled.
#include "lvex40doc.h"

namespace {
// The same constants key the message map and the CommandAllowed calls, so a handler and its update
// handler ask the host about the very id the menu sends. A changed value has to match the menu
// resource too.
enum : UINT {
  ID_DOC_UNDO = 57643,
  ID_DOC_REDO = 57644,
  ID_DOC_SAVE = 57603,
  ID_DOC_UPDATE = 57610,
  ID_DOC_CLOSE = 57602,
  ID_DOC_EXPORT = 32812,
  ID_DOC_RELOAD = 62,
};
}  // namespace

// The framework searches this map before that of COleServerDoc, so an id listed here, such as
// 57603, reaches this class's handler and not the inherited one. A range entry passes the id on:
// 32844 to 32847 all reach OnArrange, which tells them apart by that argument. An entry with no
// update handler, such as 32836, is enabled by the framework simply because a handler exists.
BEGIN_MESSAGE_MAP(CLvex40Doc, COleServerDoc)
ON_COMMAND(ID_DOC_UNDO, OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_DOC_UNDO, OnUpdateEditUndo)
ON_COMMAND(ID_DOC_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_DOC_REDO, OnUpdateEditRedo)
ON_COMMAND(ID_DOC_SAVE, OnCmdSave)
ON_UPDATE_COMMAND_UI(ID_DOC_SAVE, OnUpdateCmdSave)
ON_COMMAND(ID_DOC_UPDATE, OnCmdUpdate)
ON_UPDATE_COMMAND_UI(ID_DOC_UPDATE, OnUpdateCmdUpdate)
ON_COMMAND(ID_DOC_CLOSE, OnCmdClose)
ON_UPDATE_COMMAND_UI(ID_DOC_CLOSE, OnUpdateCmdClose)
ON_COMMAND(ID_DOC_EXPORT, OnCmdExport)
ON_UPDATE_COMMAND_UI(ID_DOC_EXPORT, OnUpdateCmdExport)
ON_COMMAND(ID_DOC_RELOAD, OnCmdReload)
ON_UPDATE_COMMAND_UI(ID_DOC_RELOAD, OnUpdateCmdReload)
ON_COMMAND(33068, OnOpenSeparate)
ON_UPDATE_COMMAND_UI(33068, OnUpdateOpenSeparate)
// the layer stack commands
ON_COMMAND(32832, OnFlattenImage)
ON_UPDATE_COMMAND_UI(32832, OnUpdateFlatten)
ON_COMMAND(32830, OnMergeLayers)
ON_UPDATE_COMMAND_UI(32830, OnUpdateMergeLayers)
ON_COMMAND(32831, OnMergeVisible)
ON_UPDATE_COMMAND_UI(32831, OnUpdateMergeVisible)
ON_COMMAND(32828, OnGroupLayers)
ON_UPDATE_COMMAND_UI(32828, OnUpdateGroupLayers)
ON_COMMAND(32829, OnUngroupLayers)
ON_UPDATE_COMMAND_UI(32829, OnUpdateUngroupLayers)
ON_COMMAND_RANGE(32844, 32847, OnArrange)
ON_UPDATE_COMMAND_UI_RANGE(32844, 32847, OnUpdateArrange)
ON_COMMAND(32804, OnDeleteLayer)
ON_UPDATE_COMMAND_UI(32804, OnUpdateDeleteLayer)
ON_COMMAND(32836, OnNewLayer)
ON_COMMAND_RANGE(32837, 32838, OnLayerViaCopyCut)
ON_UPDATE_COMMAND_UI_RANGE(32837, 32838, OnUpdateLayerViaCopyCut)
ON_COMMAND(32803, OnDuplicateLayer)
ON_UPDATE_COMMAND_UI(32803, OnUpdateDuplicateLayer)
// the layer settings, mask, alignment and image commands
ON_COMMAND(32806, OnLayerOptions)
ON_UPDATE_COMMAND_UI(32806, OnUpdateLayerOptions)
ON_COMMAND_RANGE(32839, 32840, OnAddLayerMask)
ON_UPDATE_COMMAND_UI_RANGE(32839, 32840, OnUpdateAddLayerMask)
ON_COMMAND_RANGE(32841, 32842, OnMaskFromSelection)
ON_UPDATE_COMMAND_UI_RANGE(32841, 32842, OnUpdateMaskFromSelection)
ON_COMMAND(32843, OnRemoveLayerMask)
ON_UPDATE_COMMAND_UI(32843, OnUpdateRemoveLayerMask)
ON_COMMAND(32827, OnEnableLayerMask)
ON_UPDATE_COMMAND_UI(32827, OnUpdateEnableLayerMask)
ON_COMMAND_RANGE(32848, 32853, OnAlignLinked)
ON_COMMAND_RANGE(32854, 32859, OnDistributeLinked)
ON_COMMAND_RANGE(33070, 33075, OnAlignInCanvas)
ON_COMMAND(33109, OnImageSize)
ON_COMMAND(33110, OnCanvasSize)
ON_COMMAND(33088, OnDropShadow)
ON_UPDATE_COMMAND_UI(33088, OnUpdateDropShadow)
ON_COMMAND(33111, OnCropTool)
ON_UPDATE_COMMAND_UI(33111, OnUpdateCropTool)
ON_COMMAND(32950, OnCropSelection)
ON_UPDATE_COMMAND_UI(32950, OnUpdateCropSelection)
ON_COMMAND_RANGE(32951, 32954, OnRotateImage)
ON_UPDATE_COMMAND_UI_RANGE(32951, 32954, OnUpdateImageTurn)
ON_COMMAND_RANGE(32955, 32956, OnFlipImage)
ON_UPDATE_COMMAND_UI_RANGE(32955, 32956, OnUpdateImageTurn)
ON_COMMAND_RANGE(32919, 32923, OnLayerTurn)
ON_UPDATE_COMMAND_UI_RANGE(32919, 32923, OnUpdateLayerTurn)
ON_COMMAND(32862, OnApplyImage)
ON_COMMAND(32940, OnMixing)
ON_COMMAND(32887, OnLayerWebLink)
ON_UPDATE_COMMAND_UI(32887, OnUpdateLayerWebLink)
ON_COMMAND(32888, OnEdges)
ON_UPDATE_COMMAND_UI(32888, OnUpdateEdges)
ON_COMMAND(32944, OnHistory)
ON_UPDATE_COMMAND_UI(32944, OnUpdateHistory)
ON_COMMAND(32890, OnFrames)
ON_COMMAND(57607, OnPrint)
ON_COMMAND(32915, OnPrintMarks)
ON_COMMAND_RANGE(32883, 32885, OnExport)
ON_UPDATE_COMMAND_UI_RANGE(32883, 32885, OnUpdateExport)
ON_COMMAND(32916, OnNumericTransform)
ON_UPDATE_COMMAND_UI(32916, OnUpdateLayerTurn)
ON_COMMAND(32946, OnRenderTextLayer)
ON_UPDATE_COMMAND_UI(32946, OnUpdateRenderTextLayer)
ON_COMMAND_RANGE(32947, 32948, OnTextOrientation)
ON_UPDATE_COMMAND_UI_RANGE(32947, 32948, OnUpdateTextOrientation)
ON_COMMAND_RANGE(32874, 32874, OnTextTool)
ON_COMMAND_RANGE(32930, 32930, OnTextTool)
ON_UPDATE_COMMAND_UI(32874, OnUpdateTextTool)
ON_UPDATE_COMMAND_UI(32930, OnUpdateTextTool)
ON_COMMAND(32875, OnTextDblClick)
// end of the layer and image commands
// the clipboard, paste, selection-file and edit commands
ON_COMMAND(57634, OnEditCopy)
ON_COMMAND(57635, OnEditCut)
ON_UPDATE_COMMAND_UI(57635, OnUpdateEditCut)
ON_COMMAND(32860, OnEditCopyMerged)
ON_UPDATE_COMMAND_UI(32860, OnUpdateEditCopyMerged)
ON_COMMAND(57632, OnEditClear)
ON_UPDATE_COMMAND_UI(57632, OnUpdateEditClear)
ON_COMMAND(57637, OnEditPaste)
ON_UPDATE_COMMAND_UI(57637, OnUpdateEditPaste)
ON_COMMAND(247, OnEditPasteSpecial)
ON_UPDATE_COMMAND_UI(247, OnUpdateEditPasteSpecial)
ON_COMMAND(248, OnPasteFromFile)
ON_UPDATE_COMMAND_UI(248, OnUpdateNotIndexed)
ON_COMMAND(33101, OnImportFromFile)
ON_UPDATE_COMMAND_UI(33101, OnUpdateImportFromFile)
ON_COMMAND(244, OnPasteSelection)
ON_UPDATE_COMMAND_UI(244, OnUpdatePasteSelection)
ON_COMMAND(254, OnPasteSelectionAsNewImage)
ON_UPDATE_COMMAND_UI(254, OnUpdatePasteSelectionAsNewImage)
ON_COMMAND(33098, OnSaveSelection)
ON_UPDATE_COMMAND_UI(33098, OnUpdateSaveSelection)
ON_COMMAND(33099, OnLoadSelection)
ON_COMMAND(33069, OnInvert)
ON_UPDATE_COMMAND_UI(33069, OnUpdateInvert)
ON_COMMAND(33137, OnSaveLayerAsImage)
ON_UPDATE_COMMAND_UI(33137, OnUpdateNotIndexed)
END_MESSAGE_MAP()

void CLvex40Doc::OnEditUndo() {
  // The host is asked again here because the item's state was worked out earlier, and a transform
  // may have begun since then.
  if (!DocHost()->CommandAllowed(ID_DOC_UNDO)) return;
  // Undoing moves the picture away from what was last saved, so the document becomes modified even
  // when it was unmodified before. A zero result from UndoRedo leaves the flag as it was.
  if (UndoRedo(FALSE)) SetModifiedFlag(TRUE);
}
void CLvex40Doc::OnEditRedo() {
  if (!DocHost()->CommandAllowed(ID_DOC_REDO)) return;
  // Redo follows the same rule as undo, with TRUE choosing the other direction.
  if (UndoRedo(TRUE)) SetModifiedFlag(TRUE);
}
void CLvex40Doc::OnUpdateEditUndo(CCmdUI *ui) {
  // The count comes first, so with no step to undo the item is disabled without asking the host.
  ui->Enable(m_backups.UndoCount() > 0 && DocHost()->CommandAllowed(ID_DOC_UNDO));
}
void CLvex40Doc::OnUpdateEditRedo(CCmdUI *ui) {
  ui->Enable(m_backups.RedoCount() > 0 && DocHost()->CommandAllowed(ID_DOC_REDO));
}

void CLvex40Doc::OnCmdSave() {
  // OnFileSave is the framework's and leads to DoSave, with the document's path or, when it has no
  // usable one, with null, which brings up the file dialog.
  if (DocHost()->CommandAllowed(ID_DOC_SAVE)) OnFileSave();
}
void CLvex40Doc::OnUpdateCmdSave(CCmdUI *ui) {
  // An embedded document lives in its container's storage and is stored through Update, so Save
  // stays disabled for it. The modified test is made only here: OnCmdSave itself would save an
  // unmodified document again.
  ui->Enable(!IsEmbedded() && IsModified() && DocHost()->CommandAllowed(ID_DOC_SAVE));
}
void CLvex40Doc::OnCmdUpdate() {
  if (DocHost()->CommandAllowed(ID_DOC_UPDATE)) OnFileUpdate();
}
void CLvex40Doc::OnUpdateCmdUpdate(CCmdUI *ui) { ui->Enable(DocHost()->CommandAllowed(ID_DOC_UPDATE)); }

// Close: every view is asked whether its transform may end; the first refusal stops it.
void CLvex40Doc::OnCmdClose() {
  // The close ends here only if the host refuses the command and CanCloseTransforms refuses as
  // well. When the command is allowed, the second call is not made.
  if (!DocHost()->CommandAllowed(ID_DOC_CLOSE) && !DocHost()->CanCloseTransforms(this)) return;
  // This has to come before the close, while the document can still be written. It returns FALSE
  // when the user cancels or the save fails, and then the document stays open.
  if (!SaveModified()) return;
  // The framework may delete the document inside this call, so no member may be touched after it.
  OnCloseDocument();
}
// The item is stricter than the handler: it is disabled whenever the host refuses the command,
// even where OnCmdClose would go on after CanCloseTransforms agrees.
void CLvex40Doc::OnUpdateCmdClose(CCmdUI *ui) { ui->Enable(DocHost()->CommandAllowed(ID_DOC_CLOSE)); }

void CLvex40Doc::OnCmdExport() {
  // Export's result is dropped. Since it saves with markSaved FALSE, the modified flag and the
  // path stay as they were.
  if (DocHost()->CommandAllowed(ID_DOC_EXPORT)) Export();
}
void CLvex40Doc::OnUpdateCmdExport(CCmdUI *ui) { ui->Enable(DocHost()->CommandAllowed(ID_DOC_EXPORT)); }

void CLvex40Doc::OnCmdReload() {
  // The question about losing unsaved changes is asked inside Reload, so the command needs none of
  // its own.
  if (DocHost()->CommandAllowed(ID_DOC_RELOAD)) Reload();
}
void CLvex40Doc::OnUpdateCmdReload(CCmdUI *ui) {
  const CString &path = GetPathName();
  // The tests run from left to right: a document without a path never reaches the file system, and
  // the host is asked only if the file exists. The file is looked up on each update, so the item
  // goes grey once the file has been deleted or moved.
  ui->Enable(!path.IsEmpty() && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
             DocHost()->CommandAllowed(ID_DOC_RELOAD));
}
