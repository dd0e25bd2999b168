#pragma once
// Base of every exception the program raises: one type that carries a message.
#include <QString>
#include <exception>

class EqvException : public std::exception
{
public:
    explicit EqvException(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A text that had to be a number (or a hexadecimal code) was not one.
class EConvertError : public EqvException
{
public:
    using EqvException::EqvException;
};

// Runs AStep and then AFinally, also when AStep raises (the exception then
// goes on).
template <class S, class F>
void withFinally(S AStep, F AFinally)
{
    try {
        AStep();
    } catch (...) {
        AFinally();
        throw;
    }
    AFinally();
}
