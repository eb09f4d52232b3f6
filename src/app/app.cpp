#include "app.h"

#include "core/app_info.h"
#include "session/app_run.h"
#include "ui/window/upgrade_dialog.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

bool InitSockets() {
    return StartSockets();
}

bool CQX_Vantorix001App::InitInstance() {
    RunWizardThenWindow<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg>(kMsgSocketsFailed);
    return false;
}

}  // namespace qxv::qt
