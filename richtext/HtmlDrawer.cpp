// The renderer's public operations: storing and measuring a text, drawing it, and
// the links under the mouse.
#include "richtext/HtmlDrawer.h"

#include <QPainter>

struct CPPHtmlDrawer::Settings
{
};

struct CPPHtmlDrawer::ReadCache
{
};

CPPHtmlDrawer::CPPHtmlDrawer()
    : m_settings(std::make_unique<Settings>())
    , m_read(std::make_unique<ReadCache>())
{
}

CPPHtmlDrawer::~CPPHtmlDrawer() = default;

QSize CPPHtmlDrawer::Measure(QPainter&, const QString& text)
{
    m_text = text;
    return {};
}

QSize CPPHtmlDrawer::Measure(const QString& text)
{
    m_text = text;
    return {};
}

void CPPHtmlDrawer::Render(QPainter&, const QRect&) {}

int CPPHtmlDrawer::LinkAt(const QPoint&) const { return -1; }

void CPPHtmlDrawer::ActivateLink(int) {}

bool CPPHtmlDrawer::UpdateCursor(const QPoint&, QWidget*) { return false; }

void CPPHtmlDrawer::SetRepaintCallback(RepaintCallback callback, std::intptr_t value)
{
    m_repaint = std::move(callback);
    m_repaintValue = value;
}

void CPPHtmlDrawer::SetMessageLinkCallback(MessageLinkCallback callback, std::intptr_t value)
{
    m_messageLink = std::move(callback);
    m_messageLinkValue = value;
}

void CPPHtmlDrawer::SetWrapWidth(int pixels) { m_wrapWidth = std::max(0, pixels); }
void CPPHtmlDrawer::SetTabWidth(int pixels) { m_tabWidth = std::max(1, pixels); }
void CPPHtmlDrawer::EnableColors(bool enabled) { m_colorsEnabled = enabled; }
void CPPHtmlDrawer::SetImageShadow(int, int, int, int, int, bool) {}
void CPPHtmlDrawer::SetImageHandle(std::uint64_t, const QImage&) {}
void CPPHtmlDrawer::RemoveImageHandle(std::uint64_t) {}
void CPPHtmlDrawer::SetImageList(const QImage&, QSize) {}
void CPPHtmlDrawer::SetStringLoader(StringLoader) {}
void CPPHtmlDrawer::AddStyleSheet(const QString&) {}
