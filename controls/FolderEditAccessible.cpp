/*
 * Serves accessibility clients a text and editable-text view of the line edits that carry a marker
 * property. The factory at the end picks those edits and declines other objects. The accessible
 * object holds no text of its own: queries read the QLineEdit and changes go straight to it, so
 * the two cannot drift apart. Offsets that pick a place or range are clamped to the text first,
 * and insertions and deletions by offset both run through replaceText.
 */
#include "FolderEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr const char *kFolderEditProperty = "playerFolderEdit";

class FolderEditAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit FolderEditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // Each cast must go through the interface's own type: with several bases, the interface
    // subobjects sit at different addresses, and a plain this returned as void pointer would be
    // misread by the caller.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text what) const override
    {
        if (what == QAccessible::Value)
            return edit()->text();
        return QAccessibleWidget::text(what);
    }
    void setText(QAccessible::Text what, const QString &text) override
    {
        if (what == QAccessible::Value)
            edit()->setText(text);
        else
            QAccessibleWidget::setText(what, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        shown.editable = !edit()->isReadOnly();
        shown.readOnly = edit()->isReadOnly();
        shown.selectableText = true;
        return shown;
    }

    // Text
    void selection(int index, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + int(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // A reversed range is kept as a negative length, which QLineEdit selects backwards:
        // offsets 4 and 1 give start 4 and length -3, selecting 1 to 4 with the caret at 1.
        const int start = clamped(startOffset);
        edit()->setSelection(start, clamped(endOffset) - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(clamped(position)); }
    QString text(int startOffset, int endOffset) const override
    {
        const int start = clamped(startOffset);
        // The floor of 0 matters because QString::mid takes a negative length as "up to the end";
        // a reversed range has to give an empty string.
        return edit()->text().mid(start, std::max(0, clamped(endOffset) - start));
    }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // Measured from the caret's place: the edit shows its text from
        // where the caret keeps it in view.
        const QString shown = edit()->text();
        const int at = clamped(offset);
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretX = caret.center().x();
        // Text widths are compared from the start of the string, so scrolling cancels out: with
        // the caret at x 40, 30 pixels of text before it and 12 before the offset, the character
        // starts at 22.
        const int x = caretX + metrics.horizontalAdvance(shown.left(at))
                      - metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        // The offset just behind the last character is valid but has no character to measure, so
        // it gets a width of one pixel.
        const int width = at < shown.size() ? metrics.horizontalAdvance(shown.at(at)) : 1;
        const QRect local(x, caret.top(), width, caret.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->mapFromGlobal(point);
        return edit()->rect().contains(local) ? edit()->cursorPositionAt(local) : -1;
    }
    // Moving the caret is what makes the edit scroll, so the caret does not stay where the user
    // left it.
    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(clamped(startIndex)); }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // One run, with no attributes, over the whole text.
        const int length = characterCount();
        // An offset equal to the length is accepted, as the caret can stand there.
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    // Editable text
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        const int start = clamped(startOffset);
        // An end before the start becomes an empty range, which turns the call into an insertion
        // at start.
        const int end = std::max(start, clamped(endOffset));
        edit()->setText(edit()->text().replace(start, end - start, text));
        // Has to follow setText, which leaves the caret at the end of the whole text. Replacing 0
        // to 5 of "Music/waves" with "Sound" puts it at 5, not 11.
        edit()->setCursorPosition(start + int(text.size()));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

} // namespace

QAccessibleInterface *folderEditAccessibleFactory(const QString &className, QObject *object)
{
    // An edit without the property yields an invalid variant, which reads as false. Returning null
    // lets Qt go on to other factories.
    if (className == QLatin1String("QLineEdit") && object && object->property(kFolderEditProperty).toBool())
        return new FolderEditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}
