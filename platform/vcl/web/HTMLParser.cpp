/*
 * Parses UTF-8 HTML with gumbo into a flat HTMLTree whose nodes link to each other by index. Parse
 * first rejects oversized input, and uses EstimateDepth's cheap tag scan to reject markup nested
 * too deeply. It then runs gumbo on an arena allocator that longjmps out of the parse when memory,
 * time or a cancel flag runs out. convert walks gumbo's tree into the node array, sets layout
 * flags per tag, and picks out the body and the title text. The arena frees all of gumbo's memory
 * when Parse returns or throws.
 */
#include "platform/vcl/web/HTMLParser.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/web/EWebBrowserError.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <gumbo.h>

namespace {

// Every block the parser takes is linked into one list, so the whole parse
// can be freed in one sweep without gumbo's own (recursive) tree destructor,
// and so an abandoned parse leaks nothing.
struct alignas(16) BlockHeader {
    // Neighbours in the arena's doubly linked list; unlinking a freed block takes constant time.
    BlockHeader* prev;
    BlockHeader* next;
    // The size asked for by gumbo, without the header, as counted in Arena::live.
    size_t size;
};

// Why the parse was abandoned; Parse reads it after the longjmp to choose its error message.
enum class Abandon { None, Memory, Time, Cancelled };

struct Arena {
    // Newest block first; the destructor walks from here.
    BlockHeader* head { nullptr };
    // Bytes currently handed to gumbo, headers excluded; checked against
    // HTMLParser::MaxParseMemory on each allocation.
    size_t live { 0 };
    // Counts allocations so the clock and the cancel flag are read only on every 256th one.
    unsigned calls { 0 };
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* cancel { nullptr };
    // Points at the jmp_buf set in parseGuarded; it must be set before gumbo allocates anything.
    std::jmp_buf* escape { nullptr };
    Abandon reason { Abandon::None };

    // Frees every block gumbo did not free itself, which includes the whole output tree, since
    // Parse never hands it back to gumbo.
    ~Arena()
    {
        while (head) {
            BlockHeader* next = head->next;
            std::free(head);
            head = next;
        }
    }
};

// Records the reason and jumps back to the setjmp in parseGuarded, which then returns null.
[[noreturn]] void abandon(Arena* arena, Abandon reason)
{
    arena->reason = reason;
    std::longjmp(*arena->escape, 1);
}

void* arenaAllocate(void* userdata, size_t size)
{
    auto* arena = static_cast<Arena*>(userdata);
    // Remaining budget is MaxParseMemory minus live, clamped at zero so it cannot wrap; with a
    // budget of 100, live 90 and size 20, 20 > 10 abandons the parse.
    if (size > HTMLParser::MaxParseMemory - std::min(arena->live, HTMLParser::MaxParseMemory))
        abandon(arena, Abandon::Memory);
    // The counter may wrap; that only shifts which call does the check.
    if ((++arena->calls & 255) == 0) {
        if (std::chrono::steady_clock::now() > arena->deadline)
            abandon(arena, Abandon::Time);
        if (arena->cancel && arena->cancel->load(std::memory_order_relaxed))
            abandon(arena, Abandon::Cancelled);
    }
    // Each block carries its header in front; alignas(16) makes the header a multiple of 16 bytes,
    // so the pointer returned past it keeps malloc's alignment.
    auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!block)
        abandon(arena, Abandon::Memory);
    // The new block goes to the head of the list, and its bytes are counted as live.
    block->prev = nullptr;
    block->next = arena->head;
    block->size = size;
    if (arena->head)
        arena->head->prev = block;
    arena->head = block;
    arena->live += size;
    return block + 1;
}

// Gumbo's deallocator: ignores null, unlinks the block from either end or the middle of the list,
// and returns its size to the budget.
void arenaFree(void* userdata, void* pointer)
{
    if (!pointer)
        return;
    auto* arena = static_cast<Arena*>(userdata);
    // The header sits immediately before the pointer that arenaAllocate returned.
    auto* block = static_cast<BlockHeader*>(pointer) - 1;
    if (block->prev)
        block->prev->next = block->next;
    else
        arena->head = block->next;
    if (block->next)
        block->next->prev = block->prev;
    arena->live -= block->size;
    std::free(block);
}

// No object with a destructor lives between setjmp and a longjmp out of the
// allocator: only gumbo's C frames are unwound.
GumboOutput* parseGuarded(Arena& arena, const GumboOptions& options, const char* data, size_t length)
{
    // The jump buffer lives in this frame, which stays active for the whole gumbo call that may
    // jump back to it.
    std::jmp_buf escape;
    arena.escape = &escape;
    // setjmp returns 0 on the way in, and non-zero only after abandon's longjmp, when arena.reason
    // says why.
    if (setjmp(escape) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, data, length);
}

// Layout flags for an HTML-namespace tag; convert calls it only for that namespace, and tags not
// listed get no flags.
uint16_t flagsFor(GumboTag tag)
{
    using F = HTMLNode;
    switch (tag) {
    case GUMBO_TAG_BR:
        return F::Void | F::LineBreak;
    case GUMBO_TAG_HR:
        return F::Void | F::Block;
    case GUMBO_TAG_AREA: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_FRAME: case GUMBO_TAG_MENUITEM:
        return F::Void;
    case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
        return F::Void | F::Hidden;
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES:
        return F::RawText | F::Hidden;
    case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
        return F::RawText | F::PreserveSpace | F::Block;
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING:
        return F::LeadingNewline | F::PreserveSpace | F::Block;
    case GUMBO_TAG_TEXTAREA:
        return F::LeadingNewline | F::PreserveSpace;
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TEMPLATE:
        return F::Hidden;
    case GUMBO_TAG_P:
        return F::Paragraph;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        return F::Cell;
    case GUMBO_TAG_TR:
        return F::Row;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_CAPTION: case GUMBO_TAG_UL: case GUMBO_TAG_OPTION:
        return F::Block;
    default:
        return 0;
    }
}

// SVG elements and unknown tags take their name from the source text, as gumbo has no canonical
// name for them; gumbo_tag_from_original_text trims the raw tag down to its bare name. Every name
// is upper-cased, and "UNKNOWN" is the fallback when no name can be found.
std::string elementName(const GumboElement& element)
{
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG || element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece original = element.original_tag;
        gumbo_tag_from_original_text(&original);
        if (original.length > 0)
            return UpperCase(std::string_view(original.data, original.length));
    }
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return UpperCase(gumbo_normalized_tagname(element.tag));
    return "UNKNOWN";
}

// Runs of whitespace become one space, and leading and trailing whitespace is dropped: "  a \n b
// " gives "a b", because a space is written only before the next non-space character, and only
// once output has started.
std::string collapseWhitespace(std::string_view text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Converts gumbo's tree depth-first with an explicit stack, in document order.
void convert(const GumboOutput& output, HTMLTree& tree)
{
    // One gumbo node waiting to be converted, with the index of its converted parent and its
    // depth, where children of the document are depth 1.
    struct Pending {
        const GumboNode* node;
        int32_t parent;
        int depth;
    };
    std::vector<Pending> stack;
    // Node 0 is the document root, so every parent index is valid before any child is added.
    HTMLNode document;
    document.kind = HTMLNode::Kind::Document;
    tree.nodes.push_back(std::move(document));
    const GumboVector& top = output.document->v.document.children;
    // Children are pushed last-first, so popping them yields document order.
    for (size_t i = top.length; i-- > 0;)
        stack.push_back({ static_cast<const GumboNode*>(top.data[i]), 0, 1 });

    int32_t titleNode = -1;
    while (!stack.empty()) {
        Pending item = stack.back();
        stack.pop_back();
        // The depth is checked again on the built tree, because EstimateDepth's scan can miss what
        // gumbo's tree building does.
        if (item.depth > HTMLParser::MaxNestingDepth)
            throw EWebBrowserError(Format("The document is nested too deeply (more than %d levels)", HTMLParser::MaxNestingDepth));

        HTMLNode node;
        node.parent = item.parent;
        const GumboNode& source = *item.node;
        switch (source.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = source.v.element;
            node.kind = HTMLNode::Kind::Element;
            node.text = elementName(element);
            if (element.tag_namespace == GUMBO_NAMESPACE_HTML)
                node.flags = flagsFor(element.tag);
            for (unsigned a = 0; a < element.attributes.length; ++a) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[a]);
                std::string_view name = attribute->name;
                std::string_view original(attribute->original_name.data, attribute->original_name.length);
                // When the source spelling differs from gumbo's name only in case, the source
                // spelling is kept; otherwise gumbo's name is used.
                if (SameText(original, name))
                    name = original;
                node.attributes.push_back({ std::string(name), attribute->value });
                // A hidden attribute, whatever its value, hides the element just as a hidden tag
                // does.
                if (SameText(name, "hidden"))
                    node.flags |= HTMLNode::Hidden;
            }
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            node.kind = HTMLNode::Kind::Text;
            node.text = source.v.text.text;
            break;
        case GUMBO_NODE_CDATA:
            node.kind = HTMLNode::Kind::CData;
            node.text = source.v.text.text;
            break;
        case GUMBO_NODE_COMMENT:
            node.kind = HTMLNode::Kind::Comment;
            node.text = source.v.text.text;
            break;
        // Other gumbo node kinds get no node at all.
        default:
            continue;
        }

        // The new node's index is its position once pushed; lastChild makes appending
        // constant-time.
        auto index = static_cast<int32_t>(tree.nodes.size());
        // This reference is used before the push_back below, which may reallocate nodes and would
        // leave it dangling.
        HTMLNode& parent = tree.nodes[static_cast<size_t>(item.parent)];
        if (parent.lastChild >= 0)
            tree.nodes[static_cast<size_t>(parent.lastChild)].nextSibling = index;
        else
            parent.firstChild = index;
        parent.lastChild = index;
        bool isElement = node.kind == HTMLNode::Kind::Element;
        tree.nodes.push_back(std::move(node));

        if (!isElement)
            continue;
        // source is an element or a template here, so v.element is the active member.
        const GumboElement& element = source.v.element;
        if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (titleNode < 0 && element.tag == GUMBO_TAG_TITLE)
                titleNode = index;
            // Only a body or frameset whose parent is the html element counts (index 0 is the
            // document); the test compares against "HTML" because elementName upper-cases names.
            if (tree.body < 0 && (element.tag == GUMBO_TAG_BODY || element.tag == GUMBO_TAG_FRAMESET)
                && item.parent > 0 && tree.nodes[static_cast<size_t>(item.parent)].text == "HTML")
                tree.body = index;
        }
        const GumboVector& children = element.children;
        for (size_t i = children.length; i-- > 0;)
            stack.push_back({ static_cast<const GumboNode*>(children.data[i]), index, item.depth + 1 });
    }

    // The title is taken from the first title element: only its direct text children are joined,
    // then whitespace is collapsed.
    if (titleNode >= 0) {
        std::string text;
        for (int32_t c = tree.nodes[static_cast<size_t>(titleNode)].firstChild; c >= 0; c = tree.nodes[static_cast<size_t>(c)].nextSibling)
            if (tree.nodes[static_cast<size_t>(c)].kind == HTMLNode::Kind::Text)
                text += tree.nodes[static_cast<size_t>(c)].text;
        tree.title = collapseWhitespace(text);
    }
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

// Case-insensitive membership test, so "DIV" matches "div".
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (SameText(name, n))
            return true;
    return false;
}

bool isFormatting(std::string_view name)
{
    return isOneOf(name, { "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u" });
}

bool hasOptionalEnd(std::string_view name)
{
    return isOneOf(name, { "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "tbody", "thead", "tfoot",
                             "rb", "rt", "rp", "rtc", "caption", "colgroup", "html", "head", "body" });
}

}

// Returns as soon as the depth passes limit, so the result is exact only up to limit + 1. For
// "<div><p><p>" the second p closes the first (its end tag is optional), giving 2.
int HTMLParser::EstimateDepth(std::string_view text, int limit)
{
    // Open elements by name (views into the text); an end tag closes up to
    // its match. Meant to err on the deep side for hostile markup; the built
    // tree is checked again.
    std::vector<std::string_view> open;
    int deepest = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t lt = text.find('<', i);
        // A '<' that is the last character cannot start a tag, so the scan ends.
        if (lt == std::string_view::npos || lt + 1 >= n)
            break;
        i = lt + 1;
        // Comments are skipped whole; an unterminated one runs to the end of the text.
        if (text.compare(i, 3, "!--") == 0) {
            size_t end = text.find("-->", i + 3);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        bool closing = text[i] == '/';
        if (closing)
            ++i;
        size_t nameStart = i;
        while (i < n && isNameChar(text[i]))
            ++i;
        // A tag must start with an ASCII letter; OR-ing 0x20 lower-cases letters. Anything else,
        // as in "a < b", is read as text.
        if (i == nameStart || !((text[nameStart] | 0x20) >= 'a' && (text[nameStart] | 0x20) <= 'z'))
            continue;
        std::string_view name = text.substr(nameStart, i - nameStart);
        // The end of the tag, skipping quoted attribute values.
        char quote = 0;
        // Tracks quotes so that a '>' inside an attribute value does not end the tag.
        while (i < n && (quote || text[i] != '>')) {
            if (quote && text[i] == quote)
                quote = 0;
            else if (!quote && (text[i] == '"' || text[i] == '\''))
                quote = text[i];
            ++i;
        }
        // When no '>' was found, i == n and the tag does not count as self-closing.
        bool selfClosing = i > 0 && i < n && text[i - 1] == '/';
        ++i;
        if (closing) {
            // An end tag closes back to the nearest open element of the same name; an end tag with
            // no match changes nothing.
            for (size_t k = open.size(); k-- > 0;) {
                if (SameText(open[k], name)) {
                    // A misnested formatting element is closed and reopened
                    // inside what follows it (the adoption agency), so the
                    // elements above it stay open.
                    bool misnested = isFormatting(name)
                        && std::any_of(open.begin() + static_cast<long>(k) + 1, open.end(), [](std::string_view o) { return !isFormatting(o); });
                    if (!misnested)
                        open.resize(k);
                    break;
                }
            }
            continue;
        }
        if (isOneOf(name, { "area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta",
                              "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "image", "menuitem" }))
            continue;
        // The raw-text element is never pushed. The scan resumes at its end tag, which then
        // matches no open element and is ignored.
        if (isOneOf(name, { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript" })) {
            // Raw text: nothing nests inside; skip to the end tag.
            std::string closeTag = "</" + std::string(name);
            size_t k = i;
            while (true) {
                k = text.find("</", k);
                if (k == std::string_view::npos) {
                    i = n;
                    break;
                }
                // Compares "</name" case-insensitively, so "</SCRIPT" also ends a script.
                if (SameText(text.substr(k, closeTag.size()), closeTag)) {
                    i = k;
                    break;
                }
                k += 2;
            }
            continue;
        }
        // plaintext swallows the rest of the document, so nothing after it can nest deeper.
        if (isOneOf(name, { "plaintext" }))
            break;
        // "/>" closes an element only inside SVG or MathML; in HTML it is ignored.
        if (selfClosing && std::any_of(open.begin(), open.end(), [](std::string_view o) { return isOneOf(o, { "svg", "math" }); }))
            continue;
        // An element whose end tag may be left out closes an earlier one of
        // its kind, when only such elements or formatting stand between.
        if (hasOptionalEnd(name)) {
            for (size_t k = open.size(); k-- > 0;) {
                if (SameText(open[k], name)) {
                    open.resize(k);
                    break;
                }
                if (!hasOptionalEnd(open[k]) && !isFormatting(open[k]))
                    break;
            }
        }
        open.push_back(name);
        deepest = std::max(deepest, static_cast<int>(open.size()));
        if (deepest > limit)
            return deepest;
    }
    return deepest;
}

// Throws EWebBrowserError for input that is too large, too deep, too slow or too hungry to parse,
// or when cancel is set during the parse; otherwise returns a tree owned by the caller.
std::shared_ptr<HTMLTree> HTMLParser::Parse(std::string_view utf8, const std::atomic<bool>* cancel)
{
    if (utf8.size() > MaxDocumentBytes)
        throw EWebBrowserError(Format("The document is too large (more than %zu bytes)", MaxDocumentBytes));
    // html, head and body come on top of what the markup nests.
    if (EstimateDepth(utf8, MaxNestingDepth - 3) > MaxNestingDepth - 3)
        throw EWebBrowserError(Format("The document is nested too deeply (more than %d levels)", MaxNestingDepth));

    Arena arena;
    // The deadline is checked only every 256 allocations, so a parse can run slightly past it.
    arena.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(MaxParseSeconds);
    arena.cancel = cancel;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaFree;
    options.userdata = &arena;
    // Caps gumbo's recorded parse errors at zero, since none of them are used here.
    options.max_errors = 0;
    GumboOutput* output = parseGuarded(arena, options, utf8.data(), utf8.size());
    if (!output) {
        if (arena.reason == Abandon::Cancelled)
            throw EWebBrowserError("Loading the document was cancelled");
        if (arena.reason == Abandon::Time)
            throw EWebBrowserError(Format("The document takes too long to parse (more than %d seconds)", MaxParseSeconds));
        // The remaining reason is Memory: either the budget ran out or malloc failed.
        throw EWebBrowserError("The document needs too much memory to parse");
    }
    auto tree = std::make_shared<HTMLTree>();
    // If convert throws on depth, the arena's destructor still frees gumbo's output.
    convert(*output, *tree);
    return tree;  // the arena frees gumbo's tree
}
