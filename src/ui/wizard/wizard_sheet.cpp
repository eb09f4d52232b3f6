/*
 * Runs the wizard as a modal dialog that owns its pages and one shared WizardFlow. A button press
 * first asks the active page's hook; zero lets the sheet move to the neighbouring index, while a
 * page that needs routing calls Navigate, which takes the target, refusal and buttons from the
 * flow. Both ways end in SetActivePage, which swaps the pages and runs their entry hooks. Button
 * masks are mostly posted, so the last one queued decides what the operator sees.
 */
#include "ui/wizard/wizard_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "artwork.h"
#include "core/app_info.h"
#include "core/message_box.h"
#include "core/text.h"
#include "ui/window/control_text.h"

namespace qxv::qt {

namespace {

constexpr int kHeaderHeight = 58;  // the header artwork's height

}  // namespace

// The pages are built before the buttons exist, so a page constructor must not call EnableNext or
// SetWizardButtons. Being members as well as Qt children, they are destroyed before the QDialog
// base and detach themselves, so Qt does not delete them again.
CQX_Vantorix_Wizard_Sheet::CQX_Vantorix_Wizard_Sheet(QWidget* parent)
    : QDialog(parent),
      welcome_(this),
      selectFmp_(this),
      linkType_(this),
      network_(this),
      comConfig_(this),
      finish_(this) {
    setWindowTitle(QString::fromUtf8(DisplayText(TextsOfDialog(kIdWizardSheet).caption)));
    setFont(DialogFont());
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    header_ = HeaderBand();
    setWindowTitle(QString::fromUtf8(DisplayText(TextId::kWizardHeaderCaption)));

    headerLine_ = new QFrame(this);
    headerLine_->setObjectName(QStringLiteral("headerSeparator"));
    headerLine_->setFrameShape(QFrame::HLine);
    headerLine_->setFrameShadow(QFrame::Sunken);
    buttonLine_ = new QFrame(this);
    buttonLine_->setFrameShape(QFrame::HLine);
    buttonLine_->setFrameShadow(QFrame::Sunken);

    auto makeButton = [this](int id, const char* name) {
        auto* button = WithControlText(new QPushButton(this), kIdWizardSheet, id);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoDefault(false);
        return button;
    };
    back_ = makeButton(QXV_IDC_SHEET_BACK, "backButton");
    next_ = makeButton(QXV_IDC_SHEET_NEXT, "nextButton");
    finishButton_ = makeButton(QXV_IDC_SHEET_FINISH, "finishButton");
    cancel_ = makeButton(QXV_IDC_SHEET_CANCEL, "cancelButton");
    connect(back_, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(next_, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(finishButton_, &QPushButton::clicked, this, [this] { OnFinish(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // An empty mask disables Back and Next and hides Finish until the first page posts its own
    // states.
    SetWizardButtons(0);
    Layout();
}

CQX_Vantorix_Wizard_Sheet::~CQX_Vantorix_Wizard_Sheet() = default;

void CQX_Vantorix_Wizard_Sheet::Layout() {
    const DialogUnits units = DialogUnits::ForFont(font());
    const QSize exterior = welcome_.TemplateSize();
    QSize interior;
    // Takes the largest width and the largest height separately: templates of 200x150 and 235x130
    // give 235x150.
    for (int i = kPagePackage; i < kPageCount; ++i) {
        interior = interior.expandedTo(GetPage(i)->TemplateSize());
    }
    const int width = std::max(exterior.width(), interior.width());
    const int pageTop = kHeaderHeight + 2;
    // The exterior page also covers the header band, so it competes with band plus interior. With
    // an exterior height of 300 and an interior of 250, pageTop is 60 and the result is 310.
    const int height = std::max(exterior.height(), pageTop + interior.height());

    headerLine_->setGeometry(0, kHeaderHeight, width, 2);
    welcome_.setGeometry(0, 0, width, height);
    for (int i = kPagePackage; i < kPageCount; ++i) {
        GetPage(i)->setGeometry((width - interior.width()) / 2, pageTop, interior.width(),
                                height - pageTop);
    }
    buttonLine_->setGeometry(0, height, width, 2);

    const QSize button = units.Size(50, 14);
    const int gap = units.X(4);
    const int buttonTop = height + 2 + units.Y(7);
    int x = width - units.X(7) - button.width();
    cancel_->setGeometry(QRect(QPoint(x, buttonTop), button));
    x -= gap + button.width();
    // Next and Finish share a place: only one of them shows at a time.
    next_->setGeometry(QRect(QPoint(x, buttonTop), button));
    finishButton_->setGeometry(QRect(QPoint(x, buttonTop), button));
    // No gap is subtracted here, so Back touches the Next/Finish place, while Cancel stands apart.
    x -= button.width();
    back_->setGeometry(QRect(QPoint(x, buttonTop), button));
    setFixedSize(width, buttonTop + button.height() + units.Y(7));
}

int CQX_Vantorix_Wizard_Sheet::DoModal() {
    // True once the sheet has been shown. Pages not yet visited are skipped, as they load their
    // controls on their first visit; on the first run showEvent picks the page instead.
    if (initialised_) {
        for (int i = 0; i < kPageCount; ++i) {
            if (GetPage(i)->IsInitialised()) {
                GetPage(i)->OnReopen();
            }
        }
        SetActivePage(flow_.StartPage());
    }
    return exec();
}

void CQX_Vantorix_Wizard_Sheet::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        setWindowTitle(QString::fromUtf8(kWizardTitle));
        // A page activated before the first show is kept.
        if (active_ < 0) {
            SetActivePage(kPageWelcome);
        }
    }
    QDialog::showEvent(event);
}

WizardPage* CQX_Vantorix_Wizard_Sheet::GetPage(int index) const {
    // The order must match the kPage constants, since callers index with them. An index out of
    // range, such as the initial active_ of -1, gives null, which callers test for.
    WizardPage* pages[kPageCount] = {
        const_cast<CQX_Vantorix_Welcome*>(&welcome_), const_cast<CQX_Select_FMP*>(&selectFmp_),
        const_cast<CQX_DataLink_Type*>(&linkType_),   const_cast<CQX_Network_Config*>(&network_),
        const_cast<CQX_Com_Config*>(&comConfig_),     const_cast<CQX_Wizard_Finish*>(&finish_)};
    if (index < 0 || index >= kPageCount) {
        return nullptr;
    }
    return pages[index];
}

UpgradeSettings CQX_Vantorix_Wizard_Sheet::GetSettings() {
    return flow_.Settings();
}

void CQX_Vantorix_Wizard_Sheet::SetActivePage(int index) {
    WizardPage* page = GetPage(index);
    if (page == nullptr) {
        return;
    }
    if (WizardPage* old = GetPage(active_); old != nullptr && old != page) {
        old->hide();
    }
    active_ = index;
    headerLine_->setVisible(!page->HidesHeader());
    page->show();
    page->raise();
    if (!page->IsInitialised()) {
        // Marked before the hook runs, so a hook that activates the page again does not initialise
        // it twice.
        page->MarkInitialised();
        page->OnInitDialog();
    }
    // Has to follow OnInitDialog: the first OnSetActive skips its reload, counting on the controls
    // being filled already.
    page->OnSetActive();
    update();
}

int CQX_Vantorix_Wizard_Sheet::Navigate(int action) {
    if (action == kBtnBack || action == kBtnNext) {
        const WizardFlow::Move move =
            flow_.Navigate(active_, action, comConfig_.HasPortSelection());
        // The three results are independent: a refusal may come with or without a move, and a
        // negative page or mask means no change. The mask is posted after SetActivePage, so it is
        // applied after any mask the new page's OnSetActive posted.
        if (!move.refusal.empty()) {
            ShowMessageBox(move.refusal, this);
        }
        if (move.page >= 0) {
            SetActivePage(move.page);
        }
        if (move.buttons >= 0) {
            PostWizardButtons(move.buttons);
        }
        return 1;
    }
    // Codes other than Back, Next and Finish are forwarded as presses, of which PressButton acts
    // on Cancel alone; OK, Apply and Help do nothing.
    if (action != kBtnFinish) {
        PressButton(action);
    }
    // A page hook that returns this nonzero value keeps OnBack or OnNext from moving the sheet a
    // second time.
    return 1;
}

void CQX_Vantorix_Wizard_Sheet::SetWizardButtons(int flags) {
    buttons_ = flags;
    back_->setEnabled((flags & kWizBack) != 0);
    // Either finish flag swaps Next for Finish, but only kWizFinish enables it. Mask 9 (1 + 8)
    // gives an enabled Back and a greyed Finish.
    const bool finishShown = (flags & (kWizFinish | kWizDisabledFinish)) != 0;
    next_->setVisible(!finishShown);
    next_->setEnabled((flags & kWizNext) != 0);
    finishButton_->setVisible(finishShown);
    finishButton_->setEnabled((flags & kWizFinish) != 0);
    QPushButton* forward = finishShown ? finishButton_ : next_;
    next_->setDefault(forward == next_);
    finishButton_->setDefault(forward == finishButton_);
}

void CQX_Vantorix_Wizard_Sheet::PostWizardButtons(int flags) {
    // Queued calls run in posting order once the event loop is reached, and are dropped if the
    // sheet is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, flags] { SetWizardButtons(flags); }, Qt::QueuedConnection);
}

void CQX_Vantorix_Wizard_Sheet::EnableNext(bool enable) {
    next_->setEnabled(enable);
    // Keeps buttons_ in step with the control; a mask still waiting in the queue will override
    // both.
    if (enable) {
        buttons_ |= kWizNext;
    } else {
        buttons_ &= ~kWizNext;
    }
}

void CQX_Vantorix_Wizard_Sheet::PressButton(int button) {
    // click does nothing on a disabled button, so the press counts only if the button is enabled
    // when the call runs, after masks posted earlier.
    QMetaObject::invokeMethod(
        this,
        [this, button] {
            switch (button) {
                case kBtnBack:
                    back_->click();
                    break;
                case kBtnNext:
                    next_->click();
                    break;
                case kBtnFinish:
                    finishButton_->click();
                    break;
                case kBtnCancel:
                    cancel_->click();
                    break;
                default:
                    break;
            }
        },
        Qt::QueuedConnection);
}

void CQX_Vantorix_Wizard_Sheet::OnBack() {
    WizardPage* page = GetPage(active_);
    if (page == nullptr || page->OnWizardBack() != 0) {
        return;
    }
    // Steps by index whatever the link type, so from the serial page (4) it would show the network
    // page (3); a page that needs the route moves through Navigate and returns nonzero.
    if (active_ > 0 && page->OnKillActive()) {
        SetActivePage(active_ - 1);
    }
}

void CQX_Vantorix_Wizard_Sheet::OnNext() {
    WizardPage* page = GetPage(active_);
    if (page == nullptr || page->OnWizardNext() != 0) {
        return;
    }
    if (active_ + 1 < kPageCount && page->OnKillActive()) {
        SetActivePage(active_ + 1);
    }
}

void CQX_Vantorix_Wizard_Sheet::OnFinish() {
    WizardPage* page = GetPage(active_);
    // OnKillActive is not called on this path, so a page with unsaved controls has to save them in
    // OnWizardFinish.
    if (page != nullptr && page->OnWizardFinish()) {
        done(kIdWizFinish);
    }
}

// Escape and the window's close button arrive here as well as Cancel, so each of them yields
// kIdCancel rather than QDialog's own rejected code.
void CQX_Vantorix_Wizard_Sheet::reject() {
    done(kIdCancel);
}

QRect CQX_Vantorix_Wizard_Sheet::HeaderRect() const {
    const WizardPage* page = GetPage(active_);
    if (page == nullptr || page->HidesHeader() || headerLine_ == nullptr) {
        return {};
    }
    QRect header = rect();
    // QRect's bottom is inclusive: with the separator at y 58 the band ends at row 57 and is 58
    // rows high.
    header.setBottom(headerLine_->geometry().top() - 1);
    return header;
}

void CQX_Vantorix_Wizard_Sheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const QRect header = HeaderRect();
    if (header.isEmpty() || header_.isNull()) {
        return;
    }
    // The artwork at its own size from the top-left corner, clipped to the band, never
    // stretched. A sheet wider than the artwork (the width follows the dialog font) gets
    // the artwork's last column repeated to its right edge, so the band's background,
    // its gradient and its rule, runs from edge to edge.
    QPainter painter(this);
    // With a sheet 600 wide and artwork 500 wide, art ends at column 499 and the strip below
    // starts at 500 and is 599 - 499 = 100 wide.
    const QRect art = QRect(header.topLeft(), header_.size()).intersected(header);
    painter.drawPixmap(art.topLeft(), header_, QRect(QPoint(0, 0), art.size()));
    if (header.right() > art.right()) {
        const QRect rest(art.right() + 1, art.top(), header.right() - art.right(), art.height());
        painter.drawTiledPixmap(rest, header_.copy(header_.width() - 1, 0, 1, rest.height()));
    }
}

}  // namespace qxv::qt
