#pragma once
// The settings work area's hot-key control: shows one stored shortcut
// (virtual-key code plus 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) and takes
// the next key the user presses in its place. A primary control refuses
// Shift alone as a modifier (Shift+E becomes E); Space is accepted like any
// other key; Backspace or Delete alone clears the shortcut. Tab keeps moving
// the focus.
#include <QKeySequenceEdit>
#include <cstdint>

class THotKey : public QKeySequenceEdit
{
    Q_OBJECT
public:
    explicit THotKey(QWidget* AParent = nullptr, bool APrimary = true);

    uint16_t HotKey() const { return FHotKey; }
    // Shows the shortcut; emits HotKeyChanged when it differs.
    void SetHotKey(uint16_t AValue);
    bool Primary() const { return FPrimary; }

signals:
    void HotKeyChanged(uint16_t AValue);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    uint16_t FHotKey = 0;
    bool FPrimary;
};
