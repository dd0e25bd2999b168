#pragma once
// PDF files made by a test: pages drawn with QPdfWriter (one unit = one
// point), and a copy encrypted with the qpdf tool.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct PdfFixturePage
{
    QSizeF Size{612, 792}; // points (the writer keeps whole points)
    // Black boxes, in points from the top-left corner.
    QList<QRectF> Boxes;
    // Thin lines in a grid of this many cells a side (0: none): a dense
    // vector page.
    int GridCells = 0;
};

// Writes the pages to AFileName; false when the file cannot be written.
bool MakePdfFixture(const QString& AFileName, const QList<PdfFixturePage>& APages);
// Encrypts AInput (AES-256, user password AUserPassword) into AOutput with
// qpdf. An empty string on success, else what went wrong.
QString EncryptPdfFixture(const QString& AInput, const QString& AOutput, const QString& AUserPassword);
