/*
 * Breaks a text into pages of wrapped lines and draws a chosen page with cairo. Begin must come
 * first; Paginate is then called until it returns true, and DrawPage lays out the page's
 * paragraphs once more. A page is remembered only by its first line, as the paragraph's byte
 * offset and the line's index within it. Those indexes hold only while the layout keeps the width
 * and font it had during pagination.
 */
#include "platform/text_pages.h"

#include "platform/c_ptr.h"
#include "platform/text_lines.h"

namespace zorvik {

namespace {

using LayoutIterPtr = CPtr<PangoLayoutIter, pango_layout_iter_free>;

int pango_units(double value) {
    return int(value * PANGO_SCALE);
}

} // namespace

TextPages::TextPages(std::string text, std::function<bool(std::string_view)> keep_with_next)
    : text_(std::move(text)), keep_with_next_(std::move(keep_with_next)) {}

// Calling it again starts the pagination over. The first page is entered at once, so even an empty
// text has one.
void TextPages::Begin(PangoLayout* layout, double width, double height) {
    layout_ = layout;
    height_ = pango_units(height);
    pango_layout_set_width(layout_, pango_units(width));
    // Lines break between words where they can, inside a word where they must: nothing is cut.
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
    starts_.assign(1, Position{});
    next_ = 0;
    used_ = 0;
    held_ = false;
    started_ = true;
}

// The returned view leaves the line break out, while `next` goes past it: for "ab\r\ncd" from 0 it
// gives "ab" and sets `next` to 4.
std::string_view TextPages::paragraph_at(std::size_t start, std::size_t& next) const {
    std::string_view text(text_);
    for (std::size_t i = start; i < text.size(); ++i) {
        if (std::size_t n = line_break_length(text, i)) {
            next = i + n;
            return text.substr(start, i - start);
        }
    }
    next = text.size();
    return text.substr(start);
}

void TextPages::set_paragraph(std::string_view paragraph) {
    pango_layout_set_text(layout_, paragraph.data(), int(paragraph.size()));
}

// The deadline is looked at only after a whole paragraph, so each call makes progress even when it
// is already past, and no paragraph is left half measured between calls.
bool TextPages::Paginate(Clock::time_point deadline) {
    while (next_ < text_.size()) {
        std::size_t start = next_, after = 0;
        std::string_view paragraph = paragraph_at(start, after);
        set_paragraph(paragraph);
        int top = used_;
        bool broken = false;
        LayoutIterPtr iter(pango_layout_get_iter(layout_));
        int line = 0;
        do {
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter.get(), &y0, &y1);
            int height = y1 - y0;
            // A line that does not fit starts a page, unless the page is still empty: a line
            // taller than the page has to stand somewhere.
            if (used_ > 0 && used_ + height > height_) {
                // A held paragraph already at the top of its page stays there, since moving it
                // would start a second page at the same position.
                if (line == 0 && held_ && held_top_ > 0) {
                    // The line that must not end a page goes over with the one after it.
                    starts_.push_back(held_start_);
                    // What remains is the held paragraph's own height: with its top at 80 and
                    // used_ at 90, it fills 10 of the new page and the current paragraph begins
                    // there.
                    used_ -= held_top_;
                    top = used_;
                } else {
                    starts_.push_back({start, line});
                    used_ = 0;
                    if (line == 0)
                        top = 0;
                    else
                        broken = true;
                }
            }
            used_ += height;
            ++line;
        } while (pango_layout_iter_next_line(iter.get()));
        // A paragraph split by a page break is not held, because its top was measured on an
        // earlier page.
        held_ = !broken && keep_with_next_ && keep_with_next_(paragraph);
        held_start_ = {start, 0};
        held_top_ = top;
        next_ = after;
        if (Clock::now() >= deadline) break;
    }
    return next_ >= text_.size();
}

void TextPages::DrawPage(cairo_t* cr, int page, double x, double y) {
    if (page < 0 || page >= PageCount()) return;
    pango_cairo_update_layout(cr, layout_);
    Position from = starts_[std::size_t(page)];
    // The end is exclusive. For the last entry it is the text's size, which no paragraph starts
    // at, so the outer loop ends the drawing.
    Position to = std::size_t(page) + 1 < starts_.size() ? starts_[std::size_t(page) + 1]
                                                         : Position{text_.size(), 0};
    int top = 0;
    for (std::size_t start = from.paragraph; start < text_.size();) {
        std::size_t after = 0;
        set_paragraph(paragraph_at(start, after));
        LayoutIterPtr iter(pango_layout_get_iter(layout_));
        int line = 0;
        do {
            if (Position{start, line} == to) return;
            // Skipped lines add nothing to `top`, so the page's first line lands at y. `continue`
            // still runs the loop condition, which advances both the index and the iterator.
            if (start == from.paragraph && line < from.line) continue;
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter.get(), &y0, &y1);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
            int baseline = pango_layout_iter_get_baseline(iter.get());
            // Cairo places a line by its baseline, which Pango counts from the layout's top;
            // taking off y0 makes it relative to the line: baseline 30 and y0 20 give 10 below
            // `top`.
            cairo_move_to(cr, x + double(logical.x) / PANGO_SCALE,
                          y + double(top + baseline - y0) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter.get()));
            top += y1 - y0;
        } while ((++line, pango_layout_iter_next_line(iter.get())));
        start = after;
    }
}

} // namespace zorvik
