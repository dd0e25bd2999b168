#pragma once
// Shared pieces of the annotation tests (dimensions, highlighters, image
// objects, bookmarks): a settings object, page-object windows that record
// what they were asked and answer as told, and white buffers to draw into.
#include "model/qvPageObjectDialogs.h"
#include "model/qvSettings.h"
#include "pages/qvRaster.h"
#include "qvTakeoffTestSupport.h"

#include <QObject>
#include <QPointer>

class RecordingPageObjectDialogs : public IqvPageObjectDialogs
{
public:
    ~RecordingPageObjectDialogs() override
    {
        // Windows the test left open close with the workspace.
        for (const QPointer<QObject>& w : Opened)
            delete w.data();
    }
    bool ConfirmDimension(TqvTreeObject* ADimension) override
    {
        Confirmations << ADimension;
        return Answer;
    }
    QObject* OpenSnapshotWindow(TqvTreeObject* ABookmark) override
    {
        auto* w = new QObject();
        w->setObjectName(ABookmark->GetName());
        Opened << w;
        return w;
    }
    void ShowSnapshotWindow(QObject* AWindow) override { Shown << AWindow; }

    bool Answer = true;
    QList<TqvTreeObject*> Confirmations;
    QList<QPointer<QObject>> Opened;
    QList<QObject*> Shown;
};

class AnnotationFixture : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        SettingsObject = TqvTreeObject::New<TqvSettings>(Root, false, QString(), QStringLiteral("Settings"));
        SetSettings(SettingsObject);
        SetPageObjectDialogs(&Dialogs);
    }
    void TearDown() override
    {
        SetPageObjectDialogs(nullptr);
        SetSettings(nullptr);
        TakeoffFixture::TearDown();
    }
    void SetSetting(const QString& AName, const Value& AValue, TqvClass AClass = TqvNumberProperty::StaticClass())
    {
        SettingsObject->Properties()->SetValue(AName, AValue, AClass);
    }
    // A white buffer of ASize x ASize pixels.
    static QImage WhiteBuffer(int ASize = 300)
    {
        QImage b(ASize, ASize, qvRasterFormat);
        b.fill(Qt::white);
        return b;
    }
    static bool IsWhite(const QImage& ABuffer, int X, int Y) { return ABuffer.pixel(X, Y) == qRgb(255, 255, 255); }
    static TFloatRect View(double ASize) { return FloatRect(0, 0, ASize, ASize); }
    template <class T>
    T* NewObject(const TArrayOfFloatPoint& APoints = {})
    {
        auto* o = TqvDrawObject::NewOnPage<T>(Page, Page);
        for (const auto& p : APoints)
            o->GetPoints()->New()->SetPoint(p);
        return o;
    }

    RecordingPageObjectDialogs Dialogs;
    TqvSettings* SettingsObject = nullptr;
};
