#pragma once
// A titled box of radio buttons laid out in columns, read and set by the
// index of the checked button (-1: none checked).
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QRadioButton;

class TqvRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TqvRadioGroup(const QString& ACaption, const QStringList& AItems, int AColumns, QWidget* AParent = nullptr);

    int ItemIndex() const { return FButtons->checkedId(); }
    // -1 unchecks every button.
    void SetItemIndex(int AIndex);
    QRadioButton* Button(int AIndex) const;
    int Count() const { return int(FButtons->buttons().size()); }
    void SetItems(const QStringList& AItems);

signals:
    // The user (or SetItemIndex) checked another button.
    void Clicked(int AIndex);

private:
    QButtonGroup* FButtons;
};
