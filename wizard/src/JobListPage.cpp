/*
 * Provides a dialog page with a list and Add and Remove buttons, where adding or removing runs as
 * a job on a worker thread. StartJob records which kind of job it is, creates the thread, disables
 * the page's controls and only then resumes the thread. RunJob sends the work to RunAddJob or
 * RunRemoveJob. When that work finishes, RunJob resets the progress bar, enables the buttons and
 * the wizard's controls again, and calls OnJobEnded. RemoveSelectedRows is the shared removal
 * loop, and it checks m_bStop between steps. OnDestroy stops the job before the window goes away.
 */
#include "JobListPage.h"

#include "PageSupport.h"
#include "PercentBar.h"
#include "WizardResources.h"
#include "WizardControls.h"

#include <vector>

BEGIN_MESSAGE_MAP(CJobListPage, CDialog)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CJobListPage::CJobListPage(UINT templateId, CListCtrl& list, CWnd* parent)
    : CDialog(templateId, parent),
      m_bAddJob(true),
      m_pModules(nullptr),
      m_pClassSettings(nullptr),
      m_pProgressBar(nullptr),
      m_list(list) {
  // The image list is created here and again in InitList if it has no handle yet, so either call
  // can be the one that makes it.
  m_imageList.Create(IDB_WIZARD_IMAGES, kWizardImageSize, 1, kWizardImageMask);
}

void CJobListPage::InitList(std::initializer_list<wizardpages::ListColumn> columns) {
  // The strip may have been registered after the page object was made.
  if (m_imageList.GetSafeHandle() == nullptr) {
    m_imageList.Create(IDB_WIZARD_IMAGES, kWizardImageSize, 1, kWizardImageMask);
  }
  wizardpages::InitReportList(m_list, LVS_EX_FULLROWSELECT, columns);
  m_list.SetImageList(&m_imageList, LVSIL_SMALL);
}

// If the thread cannot be created, the method returns before any button is disabled, so the page
// stays usable.
void CJobListPage::StartJob(bool addJob, std::initializer_list<CWnd*> buttonsOff) {
  m_bAddJob = addJob;
  if (!CreateJobThread()) return;
  // Remove that empties the selection stays disabled: the list takes the keys then.
  HoldWizardFocus(m_list.GetSafeHwnd());
  for (CWnd* button : buttonsOff) button->EnableWindow(FALSE);
  // The thread is resumed last, so the worker starts only after the buttons are already disabled.
  ResumeJobThread();
}

void CJobListPage::RunJob() {
  // m_bAddJob was set by the StartJob call that started this thread.
  bool finished = m_bAddJob ? RunAddJob() : RunRemoveJob();
  if (!finished) return;  // stopped: the page is going away, its controls with it
  if (m_pProgressBar != nullptr) {
    m_pProgressBar->SetPos(0);
    m_pProgressBar->SetBarText(nullptr);
    m_pProgressBar->RedrawWindow();
  }
  // The buttons first: the one that had the focus gets it back with the wizard's controls.
  m_btnAdd.EnableWindow(TRUE);
  // Remove comes back only when the list still has a selection after the job.
  m_btnRemove.EnableWindow(m_list.GetSelectedCount() > 0 ? TRUE : FALSE);
  EnableWizardControls();
  OnJobEnded();
}

// Does nothing here; RunJob calls it last, after every control has been enabled again.
void CJobListPage::OnJobEnded() {}

// format receives done and total as its two integer arguments, in that order.
void CJobListPage::ShowProgress(const char* format, int done, int total, int position) {
  if (m_pProgressBar == nullptr) return;
  CString text;
  text.Format(format, done, total);
  m_pProgressBar->SetBarText(text, CPercentBar::kTextOnly);
  m_pProgressBar->SetPos(position);
  m_pProgressBar->RedrawWindow();
}

bool CJobListPage::RemoveSelectedRows(const char* progressFormat, const std::function<void(int row)>& removeModel) {
  std::vector<int> rows;
  // Collects the selected row indices in ascending order.
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = m_list.GetNextItem(row, LVNI_SELECTED)) {
    rows.push_back(row);
  }
  if (m_pProgressBar != nullptr) m_pProgressBar->SetRange(0, 100);
  const int total = static_cast<int>(rows.size());
  int done = 0;
  // Rows are deleted from the highest index down, so the indices still waiting stay valid. For
  // selected rows {2,5,7}, row 7 goes first, then 5, then 2; deleting 2 first would shift 5 to 4.
  for (int place = total - 1; place >= 0; --place) {
    // The stop flag is checked before the model removal and again before the row is deleted. A
    // stop between the two leaves the model changed and the row still in the list.
    if (m_bStop) return false;
    const int row = rows[static_cast<size_t>(place)];
    ++done;
    // The bar position runs from 100 down to 0 while done counts up. With total 3, place 2 gives
    // 2*100/2 = 100, place 1 gives 50, and place 0 gives 0. A single row gives 0, which also
    // avoids dividing by zero.
    ShowProgress(progressFormat, done, total, total > 1 ? place * 100 / (total - 1) : 0);
    removeModel(row);
    if (m_bStop) return false;
    m_list.DeleteItem(row);
  }
  return true;
}

void CJobListPage::OnItemChanged(NMHDR*, LRESULT* result) {
  bool selected = m_list.GetSelectedCount() > 0;
  // Remove stays disabled while a job runs, even if rows are selected.
  m_btnRemove.EnableWindow(selected && !IsJobRunning() ? TRUE : FALSE);
  *result = 0;
}

void CJobListPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  wizardpages::LayoutButtonListPage(*this, {&m_btnAdd, &m_btnRemove}, m_staticInfo, m_list);
}

void CJobListPage::OnDestroy() {
  // The job is stopped before the dialog's windows are destroyed, so the worker does not touch
  // destroyed controls.
  StopJob();
  CDialog::OnDestroy();
}
