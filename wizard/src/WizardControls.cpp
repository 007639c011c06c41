#include "WizardControls.h"

#include "WizardResources.h"

#include <unistd.h>

CGeneratorDlgBase* theGeneratorDlg = nullptr;

BEGIN_MESSAGE_MAP(CGeneratorDlgBase, CDialog)
  ON_MESSAGE(WM_SET_WIZARD_CONTROLS, OnSetWizardControls)
END_MESSAGE_MAP()

CGeneratorDlgBase::CGeneratorDlgBase(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_pCurrentPage(nullptr), m_hFocusBeforeJob(nullptr), m_hFocusInstead(nullptr) {
  theGeneratorDlg = this;
}

CGeneratorDlgBase::~CGeneratorDlgBase() {
  if (theGeneratorDlg == this) theGeneratorDlg = nullptr;
}

void CGeneratorDlgBase::SetJobControlsEnabled(bool enable) {
  HWND dialog = GetSafeHwnd();
  if (dialog == nullptr) return;
  // Runs on the dialog's thread, where m_pCurrentPage is kept; a worker waits for it (and the
  // dialog's thread serves such calls also while it waits for that worker).
  ::SendMessage(dialog, WM_SET_WIZARD_CONTROLS, enable ? 1 : 0, 0);
}

void CGeneratorDlgBase::HoldFocusForJob(HWND instead) {
  HWND dialog = GetSafeHwnd();
  if (dialog == nullptr) return;
  m_hFocusInstead = instead;
  ::SendMessage(dialog, WM_SET_WIZARD_CONTROLS, 0, 1);
}

LRESULT CGeneratorDlgBase::OnSetWizardControls(WPARAM enable, LPARAM holdOnly) {
  BOOL on = enable != 0 ? TRUE : FALSE;
  // The control with the focus loses it when it is disabled (Generate pressed, the page tree
  // that Enter left it on, a page's Add button): it gets it back with the controls, unless the
  // focus went elsewhere meanwhile, so that the keys go on working where they worked before the
  // job. A control that stays disabled leaves it to the control its page named (its list), else
  // to the page tree.
  if (!on) {
    HWND focus = ::GetFocus();
    if (focus != nullptr && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) m_hFocusBeforeJob = focus;
  }
  if (holdOnly != 0) return 0;
  for (int id : {IDOK, IDC_STORE_SETTINGS, IDC_PAGE_TREE}) {
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (control != nullptr) ::EnableWindow(control, on);
  }
  if (m_pCurrentPage != nullptr && m_pCurrentPage->GetSafeHwnd() != nullptr) m_pCurrentPage->EnableWindow(on);
  if (on) {
    HWND focus = m_hFocusBeforeJob;
    const HWND instead = m_hFocusInstead;
    m_hFocusBeforeJob = nullptr;
    m_hFocusInstead = nullptr;
    const auto usable = [](HWND h) {
      return h != nullptr && ::IsWindow(h) && ::IsWindowVisible(h) && ::IsWindowEnabled(h);
    };
    if (focus != nullptr && ::GetFocus() == nullptr) {
      if (!usable(focus)) focus = usable(instead) ? instead : ::GetDlgItem(m_hWnd, IDC_PAGE_TREE);
      if (usable(focus)) ::SetFocus(focus);
    }
  }
  return 0;
}

void DisableWizardControls() {
  CGeneratorDlgBase* dialog = theGeneratorDlg;
  if (dialog != nullptr) dialog->SetJobControlsEnabled(false);
}

void EnableWizardControls() {
  CGeneratorDlgBase* dialog = theGeneratorDlg;
  if (dialog != nullptr) dialog->SetJobControlsEnabled(true);
}

void HoldWizardFocus(HWND instead) {
  CGeneratorDlgBase* dialog = theGeneratorDlg;
  if (dialog != nullptr) dialog->HoldFocusForJob(instead);
}

int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM) {
  char path[MAX_PATH];
  switch (message) {
    case BFFM_INITIALIZED:
      if (getcwd(path, sizeof path) != nullptr) {
        ::SendMessage(window, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(path));
      }
      break;
    case BFFM_SELCHANGED:
      if (SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
        ::SendMessage(window, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(path));
      }
      break;
    default:
      break;
  }
  return 0;
}
