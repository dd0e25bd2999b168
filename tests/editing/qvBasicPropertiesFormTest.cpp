// The plain properties dialog behind the model's property editing: OK writes
// the edited name and type back, Cancel changes nothing.
#include "editing/qvBasicPropertiesForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "WhenModal.h"
#include "model/qvItems.h"
#include "model/qvTreeObjects.h"

// Takes one item through two rounds of property editing. EditProperties blocks while the modal
// form is up, so each round arms a callback first, and that callback fills the fields and clicks a
// button. The OK round must return true and store both edits, and the Cancel round must return
// false and keep the earlier name. The editing hook is set outside the item, so it is installed
// first and cleared at the end.
TEST(BasicPropertiesForm, OkWritesTheNameAndTypeAndCancelLeavesThem)
{
    InstallBasicPropertyEditing();
    std::unique_ptr<TqvTreeObject> item(TqvTreeObject::New<TqvItem>(nullptr, false, QStringLiteral("Page"),
                                                                     QStringLiteral("New Page")));
    // The caption is copied out inside the callback and compared after EditProperties returns.
    QString title;
    whenModal([&title](QWidget* w) {
        auto* form = dynamic_cast<TqvBasicPropertiesForm*>(w);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        EXPECT_EQ(form->edtName->text(), QStringLiteral("New Page"));
        EXPECT_EQ(form->edtType->text(), QStringLiteral("Page"));
        form->edtName->setText(QStringLiteral("Detail A"));
        form->edtType->setText(QStringLiteral(".TIF Page"));
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(item->EditProperties(QStringLiteral("Crop")));
    EXPECT_EQ(title, QStringLiteral("Properties - Crop"));
    EXPECT_EQ(item->GetName(), QStringLiteral("Detail A"));
    EXPECT_EQ(item->ItemType(), QStringLiteral(".TIF Page"));

    whenModal([](QWidget* w) {
        auto* form = dynamic_cast<TqvBasicPropertiesForm*>(w);
        ASSERT_NE(form, nullptr);
        form->edtName->setText(QStringLiteral("Other"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(item->EditProperties(QString()));
    EXPECT_EQ(item->GetName(), QStringLiteral("Detail A"));
    SetPropertyEditing(nullptr);
}
