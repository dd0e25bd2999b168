/*
 * Makes blank-free copies of texts and orders names that contain numbers the way a reader expects;
 * the routines keep no state.
 */
#include "model/qvStrings.h"

QString StripSpaces(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (QChar c : AText)
        if (c != QLatin1Char(' '))
            r.append(c);
    return r;
}

// Walks both texts with separate positions, as digit runs of equal value may differ in length.
// "a2" comes before "a10": the letters match, then run lengths 1 and 2 decide. A result of 0 does
// not mean identical texts, since "A1" and "a1" also give it.
int CompareNatural(const QString& A, const QString& B)
{
    qsizetype i = 0, j = 0;
    const qsizetype na = A.size(), nb = B.size();
    while (i < na && j < nb) {
        const QChar ca = A[i], cb = B[j];
        if (ca.isDigit() && cb.isDigit()) {
            // Compare the digit runs as numbers: skip leading zeros, then the
            // longer run is larger, else the first differing digit decides.
            qsizetype si = i, sj = j;
            while (si < na && A[si] == QLatin1Char('0')) ++si;
            while (sj < nb && B[sj] == QLatin1Char('0')) ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < na && A[ei].isDigit()) ++ei;
            while (ej < nb && B[ej].isDigit()) ++ej;
            const qsizetype la = ei - si, lb = ej - sj;
            // Comparing lengths and digits instead of converted numbers means a long run cannot
            // overflow.
            if (la != lb)
                return la < lb ? -1 : 1;
            for (qsizetype k = 0; k < la; ++k)
                if (A[si + k] != B[sj + k])
                    return A[si + k] < B[sj + k] ? -1 : 1;
            // Equal values: fewer leading zeros first.
            if ((ei - i) != (ej - j))
                return (ei - i) < (ej - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar la = ca.toLower(), lb = cb.toLower();
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}
