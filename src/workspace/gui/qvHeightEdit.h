#pragma once
// The text-height edit of the annotation dialogs: a line edit that takes
// only digits, backspace and one decimal separator as typed characters, with
// up and down buttons beside it.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TqvHeightEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TqvHeightEdit(QWidget* AParent = nullptr);

    QLineEdit* Edit() const { return FEdit; }
    QString Text() const;
    void SetText(const QString& AText);
    // The text as a number of at least 0; false for anything else.
    bool Number(double& AValue) const;

    QToolButton* btnUp;
    QToolButton* btnDown;

signals:
    void TextChanged();
    // A spin button was pressed: +1 up, -1 down.
    void Spin(int AStep);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QLineEdit* FEdit;
};
