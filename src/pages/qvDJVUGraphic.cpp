#include "pages/qvDJVUGraphic.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QtEndian>
#include <libdjvu/ddjvuapi.h>

#include "base/qvActionLog.h"

namespace {

constexpr int kSilenceMs = 30000;

// "AT&TFORM" (or a bare "FORM") and the first chunk's header: the decoder
// waits forever for data that does not start so.
bool HasDjVuSignature(const QByteArray& AData)
{
    return (AData.startsWith("AT&TFORM") && AData.size() >= 16) || (AData.startsWith("FORM") && AData.size() >= 12);
}

// A multi-page DjVu whose directory says its pages are files of their own
// ("DJVM", then "DIRM" whose first byte lacks the bundled flag 0x80).
bool IsIndirectDjVu(const QByteArray& AData)
{
    const qsizetype at = AData.startsWith("AT&T") ? 4 : 0;
    return AData.mid(at + 8, 4) == "DJVM" && AData.mid(at + 12, 4) == "DIRM" && AData.size() > at + 20
        && !(uchar(AData[at + 20]) & 0x80);
}

QMutex gDjVuDecodesLock;
QList<int> gDjVuDecodes;

void CountDjVuDecode(int APage)
{
    QMutexLocker lock(&gDjVuDecodesLock);
    if (gDjVuDecodes.size() <= APage)
        gDjVuDecodes.resize(APage + 1);
    ++gDjVuDecodes[APage];
}

// One decoding session: a context, a document fed from memory and the first
// error the library reports.
class TDjVuSession
{
public:
    explicit TDjVuSession(const QByteArray& AData) : FData(AData)
    {
        FContext = ddjvu_context_create("quarvelle");
        if (!FContext)
            throw EInvalidGraphic(QStringLiteral("The DjVu decoder cannot start"));
        FDocument = ddjvu_document_create(FContext, nullptr, FALSE);
        if (!FDocument) {
            ddjvu_context_release(FContext);
            throw EInvalidGraphic(QStringLiteral("The DjVu decoder cannot start"));
        }
        // The main file is stream 0, writable at once.
        ddjvu_stream_write(FDocument, 0, FData.constData(), static_cast<unsigned long>(FData.size()));
        ddjvu_stream_close(FDocument, 0, FALSE);
    }
    ~TDjVuSession()
    {
        if (FDocument)
            ddjvu_document_release(FDocument);
        if (FContext)
            ddjvu_context_release(FContext);
    }
    TDjVuSession(const TDjVuSession&) = delete;
    TDjVuSession& operator=(const TDjVuSession&) = delete;

    ddjvu_document_t* Document() const { return FDocument; }
    QString Error(const QString& AFallback) const { return FError.isEmpty() ? AFallback : FError; }

    // Waits for a message, then handles all that are queued. The decoder
    // goes silent instead of failing on some damaged data: a long silence
    // is an error.
    void HandleMessages()
    {
        QDeadlineTimer silence(kSilenceMs);
        while (!ddjvu_message_peek(FContext)) {
            if (silence.hasExpired())
                throw EInvalidGraphic(Error(QStringLiteral("The DjVu decoder stopped without an answer")));
            QThread::msleep(1);
        }
        while (const ddjvu_message_t* message = ddjvu_message_peek(FContext)) {
            switch (message->m_any.tag) {
            case DDJVU_ERROR:
                if (FError.isEmpty() && message->m_error.message)
                    FError = QString::fromUtf8(message->m_error.message);
                break;
            case DDJVU_NEWSTREAM:
                // Only bundled documents are read from memory: the parts of an
                // indirect one are not at hand.
                if (message->m_newstream.streamid != 0)
                    ddjvu_stream_close(FDocument, message->m_newstream.streamid, TRUE);
                break;
            default: break;
            }
            ddjvu_message_pop(FContext);
        }
    }

private:
    const QByteArray& FData;
    ddjvu_context_t* FContext = nullptr;
    ddjvu_document_t* FDocument = nullptr;
    QString FError;
};

class TDjVuPage
{
public:
    TDjVuPage(TDjVuSession& ASession, int AIndex)
        : FPage(ddjvu_page_create_by_pageno(ASession.Document(), AIndex))
    {
        if (!FPage)
            return;
        try {
            while (!ddjvu_page_decoding_done(FPage))
                ASession.HandleMessages();
        } catch (...) {
            ddjvu_page_release(FPage);
            throw;
        }
    }
    ~TDjVuPage()
    {
        if (FPage)
            ddjvu_page_release(FPage);
    }
    TDjVuPage(const TDjVuPage&) = delete;
    TDjVuPage& operator=(const TDjVuPage&) = delete;

    bool Decoded() const
    {
        return FPage && !ddjvu_page_decoding_error(FPage) && ddjvu_page_get_width(FPage) > 0 &&
            ddjvu_page_get_height(FPage) > 0;
    }

    // The whole page at its resolution: 1-bit (1 is black) for a
    // black-and-white page, else RGB.
    QImage Render() const
    {
        const int w = ddjvu_page_get_width(FPage);
        const int h = ddjvu_page_get_height(FPage);
        const bool bitonal = ddjvu_page_get_type(FPage) == DDJVU_PAGETYPE_BITONAL;
        QImage image(w, h, bitonal ? QImage::Format_Mono : QImage::Format_RGB888);
        if (image.isNull())
            throw EInvalidGraphic(QStringLiteral("The DjVu page of %1 x %2 pixels is too large").arg(w).arg(h));
        if (bitonal)
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        ddjvu_format_t* format =
            ddjvu_format_create(bitonal ? DDJVU_FORMAT_MSBTOLSB : DDJVU_FORMAT_RGB24, 0, nullptr);
        ddjvu_format_set_row_order(format, 1);
        ddjvu_format_set_y_direction(format, 1);
        ddjvu_rect_t rect{0, 0, unsigned(w), unsigned(h)};
        const int rendered = ddjvu_page_render(FPage, bitonal ? DDJVU_RENDER_BLACK : DDJVU_RENDER_COLOR, &rect, &rect,
                                               format, static_cast<unsigned long>(image.bytesPerLine()),
                                               reinterpret_cast<char*>(image.bits()));
        ddjvu_format_release(format);
        if (!rendered)
            throw EInvalidGraphic(QStringLiteral("A DjVu page cannot be rendered"));
        const int dpi = ddjvu_page_get_resolution(FPage);
        if (dpi > 0) {
            image.setDotsPerMeterX(qRound(dpi / 0.0254));
            image.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        return image;
    }

private:
    ddjvu_page_t* FPage;
};

// Waits until the page's size and resolution are known, without decoding
// its pixels; false when they cannot be had.
bool ReadPageInfo(TDjVuSession& ASession, int AIndex, ddjvu_pageinfo_t& AInfo)
{
    ddjvu_status_t status;
    while ((status = ddjvu_document_get_pageinfo(ASession.Document(), AIndex, &AInfo)) < DDJVU_JOB_OK)
        ASession.HandleMessages();
    return status == DDJVU_JOB_OK && AInfo.width > 0 && AInfo.height > 0;
}

// The end of the bundle's part AFile, from the directory's offset table
// ("AT&TFORM", size, "DJVM", "DIRM", size, flags, count, offsets) and the
// part's own chunk header; -1 when the table or the header is not there.
qsizetype BundlePartEnd(const QByteArray& AData, int AFile)
{
    const auto be32 = [&AData](qsizetype at) -> qsizetype {
        if (at < 0 || at + 4 > AData.size())
            return -1;
        return qsizetype(qFromBigEndian<quint32>(AData.constData() + at));
    };
    if (AData.mid(12, 4) != "DJVM" || AData.mid(16, 4) != "DIRM" || AData.size() < 27)
        return -1;
    const int count = (uchar(AData[25]) << 8) | uchar(AData[26]);
    if (AFile < 0 || AFile >= count)
        return -1;
    const qsizetype offset = be32(27 + 4 * qsizetype(AFile));
    if (offset < 0 || AData.mid(offset, 4) != "FORM")
        return -1;
    const qsizetype size = be32(offset + 4);
    return size < 0 ? -1 : offset + 8 + size;
}

// Whether every byte of the page's own part of a bundle is at hand: a cut
// file keeps its directory but loses the parts of its last pages.
bool PageDataComplete(TDjVuSession& ASession, int AIndex, const QByteArray& AData)
{
    ddjvu_document_t* document = ASession.Document();
    if (ddjvu_document_get_type(document) != DDJVU_DOCTYPE_BUNDLED)
        return true;
    const int files = ddjvu_document_get_filenum(document);
    for (int i = 0; i < files; ++i) {
        ddjvu_fileinfo_t info;
        ddjvu_status_t status;
        while ((status = ddjvu_document_get_fileinfo(document, i, &info)) < DDJVU_JOB_OK)
            ASession.HandleMessages();
        if (status != DDJVU_JOB_OK)
            return false;
        if (info.type == 'P' && info.pageno == AIndex) {
            const qsizetype end = BundlePartEnd(AData, i);
            return end > 0 && end <= AData.size();
        }
    }
    return false;
}

} // namespace

TqvDJVUGraphic::TqvDJVUGraphic() : TqvRasterGraphic(TqvDJVUGraphicClass()) {}

void TqvDJVUGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    if (LoadIfTiffBytes(bytes)) // what this kind saved before pages were decoded on demand
        return;
    if (!HasDjVuSignature(bytes))
        throw EInvalidGraphic(QStringLiteral("Not a DjVu file"));
    if (IsIndirectDjVu(bytes))
        throw EUnsupportedGraphic(
            QStringLiteral("This is an indirect DjVu document: it holds only the list of its pages, which are kept "
                           "in separate files beside it. Bundle it into a single file (for example with \"djvmcvt "
                           "-b\") and add that file."));
    TDjVuSession session(bytes);
    while (!ddjvu_document_decoding_done(session.Document()))
        session.HandleMessages();
    if (ddjvu_document_decoding_error(session.Document()))
        throw EInvalidGraphic(session.Error(QStringLiteral("Not a readable DjVu file")));
    const int pageCount = ddjvu_document_get_pagenum(session.Document());

    // Only the pages' sizes are read here; their pixels are decoded when a
    // page is drawn. The pages whose data is whole, up to the first that is
    // not.
    std::vector<TFrameHeader> frames;
    while (int(frames.size()) < pageCount) {
        const int index = int(frames.size());
        ddjvu_pageinfo_t info;
        if (!PageDataComplete(session, index, bytes) || !ReadPageInfo(session, index, info))
            break;
        ReportReadProgress(index + 1, pageCount);
        const bool turned = info.rotation % 2 != 0;
        frames.push_back(TFrameHeader{turned ? QSize(info.height, info.width) : QSize(info.width, info.height),
                                      double(std::max(info.dpi, 0)), double(std::max(info.dpi, 0))});
    }
    const int pages = int(frames.size());
    if (pages == 0)
        throw EInvalidGraphic(session.Error(QStringLiteral("No page of the DjVu file can be decoded")));
    const QString reason = session.Error(QStringLiteral("page %1 cannot be decoded").arg(pages + 1));
    if (pages < pageCount)
        AddToActionLog(QStringLiteral("qvDJVUGraphic: page %1 of %2 cannot be decoded (%3); the %4 before it are kept")
                           .arg(pages + 1)
                           .arg(pageCount)
                           .arg(reason)
                           .arg(pages));
    LoadFrames(std::move(bytes), frames);
    FPartialRead = pages < pageCount ? TqvPartialRead{pages, pageCount, reason} : TqvPartialRead{};
}

QImage TqvDJVUGraphic::DecodeFrame(int AFrame, QString& AError) const
{
    // A session of its own per page: the decoder keeps no state between
    // draws, and a page may be drawn on a worker thread.
    try {
        TDjVuSession session(SourceBytes());
        while (!ddjvu_document_decoding_done(session.Document()))
            session.HandleMessages();
        const TDjVuPage page(session, AFrame);
        CountDjVuDecode(AFrame);
        if (!page.Decoded()) {
            AError = session.Error(QStringLiteral("page %1 of the DjVu file cannot be decoded").arg(AFrame + 1));
            return {};
        }
        return page.Render();
    } catch (const EInvalidGraphic& e) {
        AError = e.Message();
        return {};
    }
}

QList<int> DjVuPageDecodes()
{
    QMutexLocker lock(&gDjVuDecodesLock);
    return gDjVuDecodes;
}

const TqvGraphicClass* TqvDJVUGraphicClass()
{
    static const TqvGraphicClass* c = [] {
        auto* k = new TqvGraphicClass{QStringLiteral("TqvDJVUGraphic"), TTiffGraphicClass(), {}};
        k->Create = []() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvDJVUGraphic>(); };
        return k;
    }();
    return c;
}
