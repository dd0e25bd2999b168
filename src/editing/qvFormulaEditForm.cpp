#include "editing/qvFormulaEditForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "editing/qvInsertIntoFormulaForm.h"
#include "model/qvProperties.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

QString lsFormulaEditor() { return rs(41110, QStringLiteral("Formula Editor")); }

TFormulaEditForm::TFormulaEditForm(QWidget* AParent)
    : TqvForm(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormulaEditForm"));
    setWindowTitle(QStringLiteral("Formula Editor"));

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto button = [this](const char* AName, const QString& ACaption, const QString& AHint) {
        QAction* a = Toolbar->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        return a;
    };
    tbInsertPropertyFormula = button("tbInsertPropertyFormula", QStringLiteral("Insert Property"),
                                     QStringLiteral("Insert Property"));
    Toolbar->addSeparator();
    tbInsertPlusProperty = button("tbInsertPlusProperty", QStringLiteral(" + "),
                                  QStringLiteral("Insert an addition (+) symbol"));
    tbInsertSubtractProperty = button("tbInsertSubtractProperty", QStringLiteral(" - "),
                                      QStringLiteral("Insert a subtraction (-) symbol"));
    tbInsertMultiplyProperty = button("tbInsertMultiplyProperty", QStringLiteral(" * "),
                                      QStringLiteral("Insert a multiplication (*) symbol"));
    tbInsertDivideProperty = button("tbInsertDivideProperty", QStringLiteral(" / "),
                                    QStringLiteral("Insert a division (/) symbol"));
    tbInsertLeftParanProperty = button("tbInsertLeftParanProperty", QStringLiteral("("),
                                       QStringLiteral("Insert left parenthesis"));
    tbInsertRightParanProperty = button("tbInsertRightParanProperty", QStringLiteral(")"),
                                        QStringLiteral("Insert right parenthesis"));
    pmInsertSpecial = new QMenu(this);
    pmInsertSpecial->setObjectName(QStringLiteral("pmInsertSpecial"));
    N2 = pmInsertSpecial->addAction(QStringLiteral("( )"));
    N2->setObjectName(QStringLiteral("N2"));
    RoundUp1 = pmInsertSpecial->addAction(QStringLiteral("RoundUp( )"));
    RoundUp1->setObjectName(QStringLiteral("RoundUp1"));
    RoundDown1 = pmInsertSpecial->addAction(QStringLiteral("RoundDown( )"));
    RoundDown1->setObjectName(QStringLiteral("RoundDown1"));
    tbInsertSpecial = new QToolButton(Toolbar);
    tbInsertSpecial->setObjectName(QStringLiteral("tbInsertSpecial"));
    tbInsertSpecial->setText(QStringLiteral("( )"));
    tbInsertSpecial->setToolTip(QStringLiteral("Insert a special formula"));
    tbInsertSpecial->setMenu(pmInsertSpecial);
    tbInsertSpecial->setPopupMode(QToolButton::InstantPopup);
    Toolbar->addWidget(tbInsertSpecial);

    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo1->setTabChangesFocus(true);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ttlResult = new QLabel(QStringLiteral("Result:"), Panel2);
    ttlResult->setObjectName(QStringLiteral("ttlResult"));
    lblResult = new QLabel(Panel2);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setMaximumHeight(100);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* result = new QHBoxLayout(Panel2);
    result->setContentsMargins(0, 0, 0, 0);
    result->addWidget(ttlResult, 0, Qt::AlignTop);
    result->addWidget(lblResult, 1);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    // The result line sits directly above the buttons, both at the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar);
    layout->addWidget(cxMemo1, 1);
    layout->addWidget(Panel2);
    layout->addLayout(buttons);
    resize(396, 331);

    connect(cxMemo1, &QPlainTextEdit::textChanged, this, &TFormulaEditForm::cxMemo1PropertiesChange);
    for (QAction* a : {tbInsertPlusProperty, tbInsertSubtractProperty, tbInsertMultiplyProperty, tbInsertDivideProperty,
                       tbInsertLeftParanProperty, tbInsertRightParanProperty})
        connect(a, &QAction::triggered, this, [this, a] { tbInsertPlusPropertyClick(a); });
    for (QAction* a : {N2, RoundUp1, RoundDown1})
        connect(a, &QAction::triggered, this, [this, a] { N2Click(a); });
    connect(tbInsertPropertyFormula, &QAction::triggered, this, &TFormulaEditForm::tbInsertPropertyFormulaClick);
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Escape reaches the form from any of its controls.
    cxMemo1->installEventFilter(this);
}

TFormulaEditForm::~TFormulaEditForm() = default;

void TFormulaEditForm::SetProperty(TqvProperty* AProperty) { FProperty = AProperty; }

void TFormulaEditForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(41100, QStringLiteral("Formula Editor")));
    ttlResult->setText(rs(41101, QStringLiteral("Result:")));
    tbInsertPropertyFormula->setToolTip(rs(41102, QStringLiteral("Insert Property")));
    tbInsertPlusProperty->setToolTip(rs(41103, QStringLiteral("Insert an addition (+) symbol")));
    tbInsertSubtractProperty->setToolTip(rs(41104, QStringLiteral("Insert a subtraction (-) symbol")));
    tbInsertMultiplyProperty->setToolTip(rs(41105, QStringLiteral("Insert a multiplication (*) symbol")));
    tbInsertDivideProperty->setToolTip(rs(41106, QStringLiteral("Insert a division (/) symbol")));
    tbInsertLeftParanProperty->setToolTip(rs(41107, QStringLiteral("Insert left parenthesis")));
    tbInsertRightParanProperty->setToolTip(rs(41108, QStringLiteral("Insert right parenthesis")));
    tbInsertSpecial->setToolTip(rs(41109, QStringLiteral("Insert a special formula")));
}

bool TFormulaEditForm::Execute(QString& AFormula, TqvProperty* AProperty, QWidget* AParent)
{
    std::unique_ptr<TFormulaEditForm> form(TqvForm::Create<TFormulaEditForm>(AParent));
    form->SetProperty(AProperty);
    {
        const QSignalBlocker quiet(form->cxMemo1);
        form->cxMemo1->setPlainText(AFormula);
    }
    if (form->ShowModal() != mrOk)
        return false;
    AFormula = form->cxMemo1->toPlainText();
    return true;
}

void TFormulaEditForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    if (TqvProperty* p = FProperty.Get())
        setWindowTitle(lsFormulaEditor() + QStringLiteral(" - ") + p->GetName());
    cxMemo1PropertiesChange();
    cxMemo1->setFocus();
    QTextCursor c = cxMemo1->textCursor();
    c.movePosition(QTextCursor::End);
    cxMemo1->setTextCursor(c);
}

void TFormulaEditForm::cxMemo1PropertiesChange()
{
    TqvProperty* p = FProperty.Get();
    if (!p)
        return;
    QString text;
    try {
        Value result;
        p->CalculateValue(cxMemo1->toPlainText(), result);
        text = VarToStringDef(result, QString());
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    }
    lblResult->setText(text);
}

void TFormulaEditForm::tbInsertPlusPropertyClick(QAction* AButton)
{
    AddToActionLog(AButton->text() + QStringLiteral(" Button Clicked in Formula Edit Dialog"));
    cxMemo1->textCursor().insertText(AButton->text());
}

void TFormulaEditForm::N2Click(QAction* AItem)
{
    AddToActionLog(QStringLiteral("() Button Clicked in Formula Edit Dialog"));
    QTextCursor c = cxMemo1->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::Document);
    const QString inner = c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QString opening = QStringLiteral("(");
    if (AItem == RoundUp1)
        opening = QStringLiteral("RoundUp(");
    else if (AItem == RoundDown1)
        opening = QStringLiteral("RoundDown(");
    c.insertText(opening + inner + QLatin1Char(')'));
    cxMemo1->setTextCursor(c);
}

void TFormulaEditForm::tbInsertPropertyFormulaClick()
{
    TqvProperty* p = FProperty.Get();
    if (!p)
        return;
    QString reference;
    if (TInsertIntoFormulaForm::Execute(p, reference, this))
        cxMemo1->textCursor().insertText(reference);
}

void TFormulaEditForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TqvForm::keyPressEvent(AEvent);
}

bool TFormulaEditForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}
