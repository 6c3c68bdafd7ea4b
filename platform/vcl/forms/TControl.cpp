/*
 * Holds a control's geometry, look and events in plain fields and mirrors each change to a widget
 * binding only while one exists. SetParent moves the control between parents and recreates the
 * binding when the new parent already has one. CreateHandle builds a binding and ReplayState sends
 * it all stored state, so values set earlier are not lost. The widget callbacks run their handlers
 * through Guarded.
 */
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TWinControl.h"
#include "platform/vcl/forms/qt/QtBindings.h"

// An exception of any type thrown by f is handed to the application's handler instead of leaving
// this call.
void GuardedCall(TObject* sender, const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        Application->HandleException(sender);
    }
}

TControl::TControl(TComponent* owner)
    : TComponent(owner)
{
}

TControl::~TControl()
{
    // The binding is destroyed before the control leaves its parent's list.
    DestroyHandle();
    if (m_parent)
        m_parent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (m_parent == parent)
        return;
    // The old binding was made under the old parent's binding, so it is dropped before the move; a
    // new one is created only if the new parent already has a handle.
    DestroyHandle();
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = parent;
    if (m_parent) {
        m_parent->InsertControl(this);
        // Aligning before the handle is created lets the new binding start with the client-filling
        // bounds.
        ApplyAlign();
        if (m_parent->HandleAllocated())
            CreateHandle();
    }
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes are clamped to zero, so SetBounds(10, 10, -5, 20) stores a width of 0; an
    // unchanged rectangle does nothing.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    if (left == m_left && top == m_top && width == m_width && height == m_height)
        return;
    // This is checked before the fields change; a pure move updates the binding but does not fire
    // Resize.
    bool resized = width != m_width || height != m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (m_binding)
        m_binding->SetBounds(m_left, m_top, m_width, m_height);
    if (resized)
        Resize();
}

void TControl::SetAlign(TAlign align)
{
    if (m_align == align)
        return;
    m_align = align;
    ApplyAlign();
}

void TControl::ApplyAlign()
{
    // Only alClient is acted on; it fills the parent's client area from the origin.
    if (m_align == alClient && m_parent)
        SetBounds(0, 0, m_parent->ClientWidth(), m_parent->ClientHeight());
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (m_binding)
        m_binding->SetVisible(m_visible);
}

void TControl::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_binding)
        m_binding->SetEnabled(m_enabled);
}

void TControl::SetCaption(const AnsiString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    if (m_binding)
        m_binding->SetText(m_caption);
}

void TControl::SetColor(TColor color)
{
    // Setting a colour always turns off parent colour, even when the colour itself is unchanged.
    m_parentColor = false;
    if (m_color == color)
        return;
    m_color = color;
    if (m_binding)
        m_binding->SetColor(m_color, m_parentColor);
}

void TControl::SetParentColor(bool parentColor)
{
    if (m_parentColor == parentColor)
        return;
    m_parentColor = parentColor;
    if (m_binding)
        m_binding->SetColor(m_color, m_parentColor);
}

void TControl::SetFont(const TFont& font)
{
    if (m_font == font)
        return;
    m_font = font;
    if (m_binding)
        m_binding->SetFont(m_font);
}

void TControl::SetHint(const AnsiString& hint)
{
    if (m_hint == hint)
        return;
    m_hint = hint;
    if (m_binding)
        m_binding->SetHint(m_hint, m_showHint);
}

void TControl::SetShowHint(bool show)
{
    if (m_showHint == show)
        return;
    m_showHint = show;
    if (m_binding)
        m_binding->SetHint(m_hint, m_showHint);
}

void TControl::SetCursor(TCursor cursor)
{
    if (m_cursor == cursor)
        return;
    m_cursor = cursor;
    if (m_binding)
        m_binding->SetCursor(m_cursor);
}

void TControl::SetAccessibleName(const AnsiString& name)
{
    if (m_accessibleName == name)
        return;
    m_accessibleName = name;
    if (m_binding)
        m_binding->SetAccessible(m_accessibleName, m_accessibleDescription);
}

void TControl::SetAccessibleDescription(const AnsiString& description)
{
    if (m_accessibleDescription == description)
        return;
    m_accessibleDescription = description;
    if (m_binding)
        m_binding->SetAccessible(m_accessibleName, m_accessibleDescription);
}

void TControl::Invalidate()
{
    if (m_binding)
        m_binding->Invalidate();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::WidgetClicked()
{
    Guarded([this] { Click(); });
}

void TControl::WidgetResized(int width, int height)
{
    // The window system resized us (a top-level window, say): take its size.
    if (width == m_width && height == m_height)
        return;
    // The fields are set directly instead of through SetBounds, so the size the window system
    // reported is not sent back to the binding.
    m_width = width;
    m_height = height;
    Guarded([this] { Resize(); });
}

std::unique_ptr<TWidgetBinding> TControl::CreateWidgetBinding(TWidgetBinding* parent)
{
    return qtbind::CreateBinding(this, parent);
}

void TControl::CreateHandle()
{
    // Calling this again with a binding in place does nothing; a control without a parent gets a
    // binding with a null parent.
    if (m_binding)
        return;
    TWidgetBinding* parentBinding = m_parent ? m_parent->Binding() : nullptr;
    m_binding = CreateWidgetBinding(parentBinding);
    if (m_binding)
        ReplayState();
}

void TControl::DestroyHandle()
{
    m_binding.reset();
}

void TControl::ReplayState()
{
    m_binding->SetBounds(m_left, m_top, m_width, m_height);
    m_binding->SetText(m_caption);
    m_binding->SetColor(m_color, m_parentColor);
    m_binding->SetFont(m_font);
    m_binding->SetHint(m_hint, m_showHint);
    m_binding->SetCursor(m_cursor);
    m_binding->SetAccessible(m_accessibleName, m_accessibleDescription);
    m_binding->SetEnabled(m_enabled);
    // Visibility is sent last, after geometry, text, colour and the rest are in place.
    m_binding->SetVisible(m_visible);
}
