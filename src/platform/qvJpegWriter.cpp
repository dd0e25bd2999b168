/*
 * Encodes RGB rows through libjpeg into a QIODevice, using a fixed buffer between the two. The
 * constructor starts the compressor, WriteRows may then be called repeatedly from the top row
 * down, and Finish must follow once the rows add up to the height. Errors inside the library jump
 * back into one of the try wrappers, which answers false; the public method then marks the state
 * as failed and raises EqvException. After a failure further rows are refused.
 */
#include "platform/qvJpegWriter.h"

#include "base/qvExceptions.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {
constexpr int cOutputBufferSize = 64 * 1024;
}

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the wrapper that called the library. The
// wrappers below hold no C++ objects, so the jump skips no destructor.
struct TqvJpegWriterState
{
    jpeg_compress_struct Info{};
    jpeg_error_mgr Errors{};
    jpeg_destination_mgr Destination{};
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = {};
    QIODevice* Device = nullptr;
    QByteArray Buffer;
    bool Created = false;
    bool Failed = false;
    bool DeviceFailed = false;
};

namespace {
using TState = TqvJpegWriterState;

// The library hands its callbacks only its own structure; client_data leads back to the state.
TState* stateOf(j_common_ptr AInfo) { return static_cast<TState*>(AInfo->client_data); }

[[noreturn]] void errorExit(j_common_ptr AInfo)
{
    TState* s = stateOf(AInfo);
    (*AInfo->err->format_message)(AInfo, s->Message);
    std::longjmp(s->Jump, 1);
}

// Warnings (corrupt input and the like) do not occur when encoding.
void outputMessage(j_common_ptr) {}

void initDestination(j_compress_ptr AInfo)
{
    TState* s = stateOf(reinterpret_cast<j_common_ptr>(AInfo));
    // Used at the start and after each flush: the whole buffer is free again. Its size is set once
    // in the constructor, so the pointer stays valid.
    AInfo->dest->next_output_byte = reinterpret_cast<JOCTET*>(s->Buffer.data());
    AInfo->dest->free_in_buffer = size_t(s->Buffer.size());
}

boolean emptyOutputBuffer(j_compress_ptr AInfo)
{
    TState* s = stateOf(reinterpret_cast<j_common_ptr>(AInfo));
    // The library calls this when the buffer is full, so all of it is written whatever
    // free_in_buffer says. A short write counts as a failure.
    if (s->Device->write(s->Buffer.constData(), s->Buffer.size()) != s->Buffer.size()) {
        s->DeviceFailed = true;
        ERREXIT(AInfo, JERR_FILE_WRITE);
    }
    initDestination(AInfo);
    return TRUE;
}

void termDestination(j_compress_ptr AInfo)
{
    TState* s = stateOf(reinterpret_cast<j_common_ptr>(AInfo));
    // Only the used part is left to write: with 65536 bytes of buffer and 60000 still free, n is
    // 5536.
    const qint64 n = s->Buffer.size() - qint64(AInfo->dest->free_in_buffer);
    if (n > 0 && s->Device->write(s->Buffer.constData(), n) != n) {
        s->DeviceFailed = true;
        ERREXIT(AInfo, JERR_FILE_WRITE);
    }
}

bool tryStart(TState* S, int AWidth, int AHeight, int AQuality)
{
    // A jump target is valid only while the function that called setjmp is still running, so each
    // wrapper sets its own before it enters the library.
    if (setjmp(S->Jump))
        return false;
    jpeg_create_compress(&S->Info);
    S->Created = true;
    // jpeg_create_compress clears the structure except for err and client_data. Those two are
    // therefore set before it, and dest and the picture's fields after it.
    S->Info.dest = &S->Destination;
    S->Info.image_width = JDIMENSION(AWidth);
    S->Info.image_height = JDIMENSION(AHeight);
    S->Info.input_components = 3;
    S->Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&S->Info);
    jpeg_set_quality(&S->Info, AQuality, TRUE);
    jpeg_start_compress(&S->Info, TRUE);
    return true;
}

bool tryWrite(TState* S, JSAMPARRAY ARows, JDIMENSION ACount)
{
    if (setjmp(S->Jump))
        return false;
    JDIMENSION done = 0;
    while (done < ACount) {
        const JDIMENSION n = jpeg_write_scanlines(&S->Info, ARows + done, ACount - done);
        // Leaves the loop when no row was taken, as it would otherwise never end.
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

bool tryFinish(TState* S)
{
    if (setjmp(S->Jump))
        return false;
    jpeg_finish_compress(&S->Info);
    return true;
}

QString failureText(const TState& S)
{
    // The device's own error text says more than the library's general write error, so it goes
    // first.
    if (S.DeviceFailed)
        return QStringLiteral("Unable to write the JPEG picture: %1").arg(S.Device->errorString());
    return QStringLiteral("Unable to write the JPEG picture: %1").arg(QString::fromLocal8Bit(S.Message));
}
} // namespace

TqvJpegWriter::TqvJpegWriter(QIODevice& ADevice, int AWidth, int AHeight, int AQuality)
    : FState(std::make_unique<TqvJpegWriterState>()), FWidth(AWidth), FHeight(AHeight)
{
    if (AWidth <= 0 || AHeight <= 0 || AWidth > JPEG_MAX_DIMENSION || AHeight > JPEG_MAX_DIMENSION)
        throw EqvException(QStringLiteral("A JPEG picture cannot be %1 x %2 pixels.").arg(AWidth).arg(AHeight));
    TState* s = FState.get();
    s->Device = &ADevice;
    s->Buffer.resize(cOutputBufferSize);
    s->Info.err = jpeg_std_error(&s->Errors);
    s->Errors.error_exit = errorExit;
    s->Errors.output_message = outputMessage;
    s->Info.client_data = s;
    s->Destination.init_destination = initDestination;
    s->Destination.empty_output_buffer = emptyOutputBuffer;
    s->Destination.term_destination = termDestination;
    if (!tryStart(s, AWidth, AHeight, std::clamp(AQuality, 1, 100))) {
        s->Failed = true;
        throw EqvException(failureText(*s));
    }
}

TqvJpegWriter::~TqvJpegWriter()
{
    // Frees the library's memory without writing, so a picture dropped before Finish stays
    // incomplete on the device.
    if (FState->Created)
        jpeg_destroy_compress(&FState->Info);
}

void TqvJpegWriter::WriteRows(const QImage& ABand, int ARows)
{
    TState* s = FState.get();
    if (s->Failed || FFinished)
        throw EqvException(QStringLiteral("Unable to write the JPEG picture: it is closed."));
    // A count beyond the band's height is cut to it: 50 rows asked of a 32-row band write 32.
    const int rows = ARows < 0 ? ABand.height() : std::min(ARows, ABand.height());
    if (rows == 0)
        return;
    if (ABand.width() != FWidth || FRows + rows > FHeight)
        throw EqvException(QStringLiteral("Unable to write the JPEG picture: the rows do not fit it."));
    // The encoder was set up for three bytes per pixel in R, G, B order. The local image also
    // keeps the pixels alive while the row pointers refer to them.
    const QImage rgb = ABand.format() == QImage::Format_RGB888 ? ABand : ABand.convertToFormat(QImage::Format_RGB888);
    std::vector<JSAMPROW> lines(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        lines[size_t(i)] = const_cast<JSAMPROW>(rgb.constScanLine(i));
    if (!tryWrite(s, lines.data(), JDIMENSION(rows))) {
        s->Failed = true;
        throw EqvException(failureText(*s));
    }
    // Counted only after success, so that Finish can compare the sum with the height.
    FRows += rows;
}

void TqvJpegWriter::Finish()
{
    TState* s = FState.get();
    // A second call after success does nothing.
    if (FFinished)
        return;
    if (s->Failed)
        throw EqvException(QStringLiteral("Unable to write the JPEG picture: it is closed."));
    if (FRows != FHeight)
        throw EqvException(QStringLiteral("Unable to write the JPEG picture: %1 of %2 rows were given.")
                               .arg(FRows)
                               .arg(FHeight));
    if (!tryFinish(s)) {
        s->Failed = true;
        throw EqvException(failureText(*s));
    }
    FFinished = true;
}
