/*
 * Gives script tests a small host to work against and turns a run into one string. Running a
 * program makes a new engine and a new bag, registers the host on them, sets the source and
 * executes it; the result or the script error then comes back as text. The class's accessors work
 * directly on the bag whose address was registered, so the bag must live as long as scripts run on
 * that engine.
 */
#include "qsTestSupport.h"

void qsRegisterTestHost(TqsEngine& E, TqsTestBag& bag)
{
    TqsClass* c = E.DefineClass(QStringLiteral("TBag"));
    // The last argument gives the property one index. Reading outside the list gives an empty
    // string, while writing needs an index that exists.
    c->DefineProperty(QStringLiteral("Items"), tkString,
        [](TqsCallContext& ctx) { ctx.SetResult(static_cast<TqsTestBag*>(ctx.Instance())->Items.value(int(ctx.Index(0).ToInt()))); },
        [](TqsCallContext& ctx) { static_cast<TqsTestBag*>(ctx.Instance())->Items[int(ctx.Index(0).ToInt())] = ctx.Value().ToString(); }, 1);
    c->SetDefaultProperty(QStringLiteral("Items"));
    c->DefineProperty(QStringLiteral("Count"), tkInteger,
        [](TqsCallContext& ctx) { ctx.SetResult(TqsVariant(int64_t(static_cast<TqsTestBag*>(ctx.Instance())->Items.size()))); }, {});
    // Find(text, var index[, start]) -> Boolean
    c->DefineMethod(QStringLiteral("Find"), 3, tkBoolean, nullptr, [](TqsCallContext& ctx) {
        // With no start given the search begins at 0. The position goes back through the var
        // argument, as -1 when nothing matches, and the result says whether it was found.
        const auto* b = static_cast<TqsTestBag*>(ctx.Instance());
        const int start = ctx.ArgCount() > 2 ? int(ctx.ArgInt(2)) : 0;
        const int i = int(b->Items.indexOf(ctx.ArgString(0), start));
        ctx.SetArg(1, TqsVariant(int64_t(i)));
        ctx.SetResult(TqsVariant(i >= 0));
    }, false, 1)->SetVarArgs({1});
    E.AddObject(QStringLiteral("Bag"), &bag, c);
    // Global: Twice(var x) doubles x; Greet(name[, greeting]).
    E.DefineMethod(QStringLiteral("Twice"), 1, tkNone, nullptr, [](TqsCallContext& ctx) {
        // Uses the engine's own multiplication, so the argument follows script rules for its type;
        // the product is written back to the caller's variable.
        ctx.SetArg(0, qsBinary(boMul, ctx.Arg(0), TqsVariant(int64_t(2))));
    })->SetVarArgs({0});
    E.DefineMethod(QStringLiteral("Greet"), 2, tkString, nullptr, [](TqsCallContext& ctx) {
        // Greet('Ann') gives Hello, Ann.
        const QString g = ctx.ArgCount() > 1 ? ctx.ArgString(1) : QStringLiteral("Hello");
        ctx.SetResult(TqsVariant(g + QStringLiteral(", ") + ctx.ArgString(0)));
    }, 1);
    E.AddConstant(QStringLiteral("ItemPath"), TqsVariant(QStringLiteral("\\Job\\Wall")));
}

QString qsErrorText(const EqsScriptError& AError)
{
    // The message is filled in last, so a percent sign and digit inside it are not taken for a
    // placeholder.
    return QStringLiteral("%1:%2 %3").arg(AError.Line()).arg(AError.Column()).arg(AError.ErrorText());
}

QString qsRunText(TqsDialect ADialect, const char* ASource)
{
    TqsEngine e(ADialect);
    TqsTestBag bag;
    qsRegisterTestHost(e, bag);
    e.SetSource(QString::fromUtf8(ASource));
    // Only script errors become text; another exception passes on to the test.
    try {
        return e.Execute().ToString();
    } catch (const EqsScriptError& err) {
        return qsErrorText(err);
    }
}
