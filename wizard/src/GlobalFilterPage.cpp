/*
 * Registers the global filter page's template and keeps its radio buttons and check boxes in step
 * with a GlobalFilter model. SetFilter copies the model into the page's int members and, once the
 * window exists, into the controls. Each click reads the controls back, sets one switch in the
 * model and passes it to the generator's matching setter. Showing the page first resets a model
 * the radios cannot show, then loads it again. The model is reached through a pointer, and while
 * it is null every handler does nothing.
 */
#include "GlobalFilterPage.h"

#include "PageSupport.h"
#include "ProxyGenerator.h"

// Each side has an All/Except inherited radio pair and three exclusion check boxes; WS_GROUP on
// the first radio and on the first check box starts a new group, so the two radios form one group
// that DDX_Radio reads as an index.
void registerGlobalFilterPageTemplate() {
  const DWORD groupBox = WS_VISIBLE | BS_GROUPBOX;
  const DWORD firstRadio = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  const DWORD firstCheck = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  wizardpages::RegisterPageTemplate(
      IDD_GLOBAL_FILTER_PAGE, 359, 212,
      {
          {IDC_STATIC, WC_BUTTON, "Fields", 14, 30, 158, 134, groupBox, 0},
          {IDC_STATIC, WC_BUTTON, "Use", 22, 41, 143, 49, groupBox, 0},
          {IDC_FIELDS_ALL, WC_BUTTON, "All", 28, 55, 23, 10, firstRadio, 0},
          {IDC_FIELDS_EXCEPT_INHERITED, WC_BUTTON, "Except inherited", 28, 70, 67, 10, radio, 0},
          {IDC_STATIC, WC_BUTTON, "Exclude those", 22, 94, 143, 61, groupBox, 0},
          {IDC_FIELDS_DEFAULT, WC_BUTTON, "with default access", 29, 108, 77, 10, firstCheck, 0},
          {IDC_FIELDS_PRIVATE, WC_BUTTON, "private", 29, 122, 37, 10, check, 0},
          {IDC_FIELDS_PROTECTED, WC_BUTTON, "protected", 29, 136, 46, 10, check, 0},
          {IDC_STATIC, WC_BUTTON, "Methods", 185, 30, 158, 134, groupBox, 0},
          {IDC_STATIC, WC_BUTTON, "Use", 193, 41, 143, 49, groupBox, 0},
          {IDC_METHODS_ALL, WC_BUTTON, "All", 199, 55, 23, 10, firstRadio, 0},
          {IDC_METHODS_EXCEPT_INHERITED, WC_BUTTON, "Except inherited", 199, 70, 67, 10, radio, 0},
          {IDC_STATIC, WC_BUTTON, "Exclude those", 193, 94, 143, 61, groupBox, 0},
          {IDC_METHODS_DEFAULT, WC_BUTTON, "with default access", 201, 108, 77, 10, firstCheck, 0},
          {IDC_METHODS_PRIVATE, WC_BUTTON, "private", 201, 122, 37, 10, check, 0},
          {IDC_METHODS_PROTECTED, WC_BUTTON, "protected", 201, 136, 46, 10, check, 0},
      });
}

BEGIN_MESSAGE_MAP(CGlobalFilterPage, CDialog)
  ON_BN_CLICKED(IDC_FIELDS_ALL, OnFieldsAll)
  ON_BN_CLICKED(IDC_FIELDS_EXCEPT_INHERITED, OnFieldsExceptInherited)
  ON_BN_CLICKED(IDC_FIELDS_DEFAULT, OnFieldsDefault)
  ON_BN_CLICKED(IDC_FIELDS_PRIVATE, OnFieldsPrivate)
  ON_BN_CLICKED(IDC_FIELDS_PROTECTED, OnFieldsProtected)
  ON_BN_CLICKED(IDC_METHODS_ALL, OnMethodsAll)
  ON_BN_CLICKED(IDC_METHODS_EXCEPT_INHERITED, OnMethodsExceptInherited)
  ON_BN_CLICKED(IDC_METHODS_DEFAULT, OnMethodsDefault)
  ON_BN_CLICKED(IDC_METHODS_PRIVATE, OnMethodsPrivate)
  ON_BN_CLICKED(IDC_METHODS_PROTECTED, OnMethodsProtected)
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_REFRESH_PAGE, OnRefresh)
END_MESSAGE_MAP()

CGlobalFilterPage::CGlobalFilterPage(CWnd* parent)
    : CDialog(IDD_GLOBAL_FILTER_PAGE, parent),
      m_fieldsUse(0),
      m_methodsUse(0),
      m_fieldsDefault(0),
      m_fieldsPrivate(0),
      m_fieldsProtected(0),
      m_methodsDefault(0),
      m_methodsPrivate(0),
      m_methodsProtected(0),
      m_pGlobalFilter(nullptr),
      m_pParent(nullptr) {}

// The control members are attached first; the radio indexes and check values then move between the
// controls and the int members in the direction UpdateData chooses.
void CGlobalFilterPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_METHODS_PROTECTED, m_btnMethodsProtected);
  DDX_Control(dx, IDC_FIELDS_PROTECTED, m_btnFieldsProtected);
  DDX_Control(dx, IDC_METHODS_PRIVATE, m_btnMethodsPrivate);
  DDX_Control(dx, IDC_FIELDS_PRIVATE, m_btnFieldsPrivate);
  DDX_Control(dx, IDC_METHODS_DEFAULT, m_btnMethodsDefault);
  DDX_Control(dx, IDC_FIELDS_DEFAULT, m_btnFieldsDefault);
  DDX_Control(dx, IDC_METHODS_ALL, m_btnMethodsAll);
  DDX_Control(dx, IDC_FIELDS_ALL, m_btnFieldsAll);
  // Index 0 is the All radio and 1 is Except inherited, following their order in the template.
  DDX_Radio(dx, IDC_FIELDS_ALL, m_fieldsUse);
  DDX_Radio(dx, IDC_METHODS_ALL, m_methodsUse);
  DDX_Check(dx, IDC_FIELDS_DEFAULT, m_fieldsDefault);
  DDX_Check(dx, IDC_FIELDS_PRIVATE, m_fieldsPrivate);
  DDX_Check(dx, IDC_FIELDS_PROTECTED, m_fieldsProtected);
  DDX_Check(dx, IDC_METHODS_DEFAULT, m_methodsDefault);
  DDX_Check(dx, IDC_METHODS_PRIVATE, m_methodsPrivate);
  DDX_Check(dx, IDC_METHODS_PROTECTED, m_methodsProtected);
}

namespace {

// The control values of a filter.
struct FilterControls {
  int fieldsUse, methodsUse;
  int fieldsDefault, fieldsPrivate, fieldsProtected;
  int methodsDefault, methodsPrivate, methodsProtected;
};

// Maps the model to control values: an "all" switch that is set gives radio index 0, otherwise 1;
// each exclude switch gives a check value of 0 or 1.
FilterControls controlsOf(const GlobalFilter& filter) {
  return FilterControls{filter.fields_bAll ? 0 : 1,     filter.methods_bAll ? 0 : 1,     filter.fields_bExcludeRegular,
                        filter.fields_bExcludePrivate,  filter.fields_bExcludeProtected, filter.methods_bExcludeRegular,
                        filter.methods_bExcludePrivate, filter.methods_bExcludeProtected};
}

}  // namespace

// The parent and model pointers are kept even when the model is null; the members are then left
// untouched.
void CGlobalFilterPage::SetFilter(CWnd* parent, GlobalFilter* globalFilter) {
  m_pParent = parent;
  m_pGlobalFilter = globalFilter;
  if (m_pGlobalFilter == nullptr) return;
  FilterControls values = controlsOf(*m_pGlobalFilter);
  m_fieldsUse = values.fieldsUse;
  m_methodsUse = values.methodsUse;
  m_fieldsDefault = values.fieldsDefault;
  m_methodsDefault = values.methodsDefault;
  m_fieldsPrivate = values.fieldsPrivate;
  m_methodsPrivate = values.methodsPrivate;
  m_fieldsProtected = values.fieldsProtected;
  m_methodsProtected = values.methodsProtected;
  // Before the page has a window only the members change, and the dialog's own initialisation then
  // moves them into the controls.
  if (m_hWnd != nullptr) UpdateData(FALSE);
}

// --- One handler per control: the controls are read, the switch set in the model and handed
// to the generator at once. ---------------------------------------------------------------------
void CGlobalFilterPage::ApplyCheck(int CGlobalFilterPage::*control, bool GlobalFilter::*flag, bool (*setter)(bool)) {
  // A failed UpdateData leaves both the model and the generator as they were.
  if (m_pGlobalFilter == nullptr || !UpdateData(TRUE)) return;
  m_pGlobalFilter->*flag = this->*control != 0;
  // The generator gets the value the model now holds; the setter's bool result is not read.
  setter(m_pGlobalFilter->*flag);
}

// The radio index sets both switches at once, so they always disagree: index 1, Except inherited,
// makes all false and inherited true, and the generator gets true; index 0 gives the reverse.
void CGlobalFilterPage::ApplyUse(int CGlobalFilterPage::*control, bool GlobalFilter::*all,
                                 bool GlobalFilter::*inherited, bool (*setter)(bool)) {
  if (m_pGlobalFilter == nullptr || !UpdateData(TRUE)) return;
  m_pGlobalFilter->*all = this->*control == 0;
  m_pGlobalFilter->*inherited = !(m_pGlobalFilter->*all);
  setter(m_pGlobalFilter->*inherited);
}

void CGlobalFilterPage::OnFieldsAll() {
  ApplyUse(&CGlobalFilterPage::m_fieldsUse, &GlobalFilter::fields_bAll, &GlobalFilter::fields_bExcludeInherited,
           setFieldsExcludeInherited);
}

// Both radios of a pair share one handler, since ApplyUse reads which of them is selected, not
// which was clicked.
void CGlobalFilterPage::OnFieldsExceptInherited() { OnFieldsAll(); }

void CGlobalFilterPage::OnFieldsDefault() {
  ApplyCheck(&CGlobalFilterPage::m_fieldsDefault, &GlobalFilter::fields_bExcludeRegular, setFieldsExcludeRegular);
}

void CGlobalFilterPage::OnFieldsPrivate() {
  ApplyCheck(&CGlobalFilterPage::m_fieldsPrivate, &GlobalFilter::fields_bExcludePrivate, setFieldsExcludePrivate);
}

void CGlobalFilterPage::OnFieldsProtected() {
  ApplyCheck(&CGlobalFilterPage::m_fieldsProtected, &GlobalFilter::fields_bExcludeProtected, setFieldsExcludeProtected);
}

void CGlobalFilterPage::OnMethodsAll() {
  ApplyUse(&CGlobalFilterPage::m_methodsUse, &GlobalFilter::methods_bAll, &GlobalFilter::methods_bExcludeInherited,
           setMethodsExcludeInherited);
}

void CGlobalFilterPage::OnMethodsExceptInherited() { OnMethodsAll(); }

void CGlobalFilterPage::OnMethodsDefault() {
  ApplyCheck(&CGlobalFilterPage::m_methodsDefault, &GlobalFilter::methods_bExcludeRegular, setMethodsExcludeRegular);
}

void CGlobalFilterPage::OnMethodsPrivate() {
  ApplyCheck(&CGlobalFilterPage::m_methodsPrivate, &GlobalFilter::methods_bExcludePrivate, setMethodsExcludePrivate);
}

void CGlobalFilterPage::OnMethodsProtected() {
  ApplyCheck(&CGlobalFilterPage::m_methodsProtected, &GlobalFilter::methods_bExcludeProtected,
             setMethodsExcludeProtected);
}

// A filter whose "all" and "except inherited" switches agree cannot be shown by the radio
// buttons: it goes back to the defaults, in the model, the generator and the controls alike.
// Otherwise the controls show the filter as it is.
void CGlobalFilterPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // The show message can arrive before the window or its controls are attached; then nothing is
  // loaded.
  if (m_pGlobalFilter == nullptr || m_hWnd == nullptr || m_btnFieldsAll.m_hWnd == nullptr) return;
  GlobalFilter& filter = *m_pGlobalFilter;
  // Example: fields_bAll and fields_bExcludeInherited both true, or both false, fit neither radio,
  // so the whole filter, fields and methods alike, is reset.
  if (filter.fields_bAll == filter.fields_bExcludeInherited ||
      filter.methods_bAll == filter.methods_bExcludeInherited) {
    filter = GlobalFilter{};
    // The generator is reset through all eight setters, each called with false rather than with
    // the reset model's values.
    for (bool (*setter)(bool) :
         {setFieldsExcludeInherited, setFieldsExcludeRegular, setFieldsExcludePrivate, setFieldsExcludeProtected,
          setMethodsExcludeInherited, setMethodsExcludeRegular, setMethodsExcludePrivate, setMethodsExcludeProtected}) {
      setter(false);
    }
  }
  // Reloads the members and controls from the model whether or not it was reset, so each show
  // starts from the model.
  SetFilter(m_pParent, m_pGlobalFilter);
}

// WM_REFRESH_PAGE is accepted and answered with 0; the page does nothing else on it.
LRESULT CGlobalFilterPage::OnRefresh(WPARAM, LPARAM) { return 0; }
