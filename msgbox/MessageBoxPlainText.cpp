// Plain text of markup, read with the same reader the renderer uses, so entities,
// carriage returns and the style sheet's text transforms come out as they are drawn.
#include "msgbox/MessageBoxPlainText.h"

#include "richtext/HtmlColors.h"
#include "richtext/HtmlReader.h"
#include "richtext/HtmlStyleSheet.h"

QString HtmlPlainText(const QString& markup)
{
    if (markup.isEmpty())
        return {};
    const QString prepared = PrepareHtmlText(markup);
    const HtmlStyleSheet sheet = HtmlStyleSheet::Default();
    const HtmlColorTable colors;
    QString plain;
    auto endLine = [&plain] {
        while (plain.endsWith(u' '))
            plain.chop(1);
        plain += u'\n';
    };
    for (const HtmlItem& item : ReadHtmlItems(prepared, sheet, colors)) {
        switch (item.m_kind) {
        case HtmlItemKind::Text: plain += item.m_text; break;
        case HtmlItemKind::Break:
            for (int i = 0; i < item.m_count; ++i)
                endLine();
            break;
        case HtmlItemKind::Tab: plain += u'\t'; break;
        case HtmlItemKind::CellStart:
            if (!plain.isEmpty() && !plain.endsWith(u'\n') && !plain.endsWith(u' '))
                plain += u' ';
            break;
        case HtmlItemKind::RowEnd:
        case HtmlItemKind::TableEnd:
            if (!plain.isEmpty() && !plain.endsWith(u'\n'))
                endLine();
            break;
        default: break;
        }
    }
    return plain.trimmed();
}
