// The wizard's controls as the worker and the jobs reach them, from any thread.
//
// There is one generator dialog at a time, published in theGeneratorDlg. A job must not run
// while the user can start another or switch pages, so the worker disables the dialog's
// Generate and StoreSettings buttons, its page tree and the page shown before every job (the
// dialog is the worker's JobWindow), and each job body enables them again at its end
// (EnableWizardControls). The Close button is left alone.
#pragma once

#include "InvokeLater.h"
#include "Mfc.h"

// The part of the generator dialog that the wizard's threads share: the page shown and the
// switch of the controls. It is the worker's job window. CGeneratorDlg derives from it; a test
// dialog may too.
class CGeneratorDlgBase : public CDialog, public JobWindow {
 public:
  // Publishes the new dialog in theGeneratorDlg (and, as a JobWindow, in theJobWindow).
  CGeneratorDlgBase(UINT templateId, CWnd* parent);
  // Withdraws the dialog from theGeneratorDlg (and theJobWindow) when it is the one published
  // there.
  ~CGeneratorDlgBase() override;

  // The dialog.
  CWnd& GetJobWnd() override { return *this; }
  // Disables (false) or enables (true), in this order, the Generate button (IDOK), the
  // StoreSettings button (1036), the page tree (1000) and m_pCurrentPage, on the dialog's own
  // thread; the caller waits until that is done. Controls missing from the template are
  // passed over; nothing happens while the dialog has no window.
  void SetJobControlsEnabled(bool enable) override;
  // Notes the control with the focus, as disabling the controls does, without disabling any: a
  // job that disables buttons of the page itself calls it first, so that the focus on one of them
  // comes back when the job enables the controls; `instead` (the page's list, say) takes it when
  // that control stays disabled. On the dialog's own thread, as above.
  void HoldFocusForJob(HWND instead = nullptr);

  // The page now shown; null until a page is first selected. Changed on the dialog's thread
  // only.
  CWnd* m_pCurrentPage;

 protected:
  // LPARAM nonzero: only note the focus (HoldFocusForJob).
  afx_msg LRESULT OnSetWizardControls(WPARAM enable, LPARAM holdOnly);
  DECLARE_MESSAGE_MAP()

 private:
  // The control of the dialog that had the focus when the controls were disabled (or when a
  // page's job held it).
  HWND m_hFocusBeforeJob;
  // The control of the page that takes the focus when m_hFocusBeforeJob stays disabled.
  HWND m_hFocusInstead;
};

// The one generator dialog, or null while there is none.
extern CGeneratorDlgBase* theGeneratorDlg;

// Disable and enable the wizard's controls of theGeneratorDlg; nothing without a dialog.
void DisableWizardControls();
void EnableWizardControls();
// Before a job disables buttons of the page shown: the focus on one of them comes back with the
// controls (EnableWizardControls), or, when that button stays disabled, to `instead` (the page's
// list), else to the page tree.
void HoldWizardFocus(HWND instead = nullptr);

// The folder browser's callback of the JVM dialog's folder pickers: on BFFM_INITIALIZED it
// selects the process's current directory; on BFFM_SELCHANGED it shows the new folder's path
// as the browser's status text. Always 0.
int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
