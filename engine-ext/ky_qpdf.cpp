#include "ky_qpdf.h"

#include "ky_save_dates.h"

// qpdf's headers without the smart pointer of its older interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <vector>

using PageSet = std::set<QPDFObjGen>;

// The pages a deletion took out, their annotations that no page kept lists,
// the annotations of the pages kept, and the fields taken off the form.
struct Leftovers
{
    PageSet pages;
    PageSet annots;
    PageSet kept;
    PageSet fields;
};

struct ky_qpdf_document
{
    QPDF pdf;
    // What a deletion took out, to be checked when the document is written.
    std::unique_ptr<Leftovers> deleted;
};

namespace {

void report(const char *where, char *error, size_t error_size, const char *what)
{
    if (error && error_size)
        std::snprintf(error, error_size, "%s", what);
    std::fprintf(stderr, "%s: %s\n", where, what);
}

// Runs `step`, turning every exception qpdf raises into -1.
template<typename Step>
int guarded(const char *where, char *error, size_t error_size, Step step)
{
    try {
        return step();
    } catch (const std::exception &failure) {
        report(where, error, error_size, failure.what());
    } catch (...) {
        report(where, error, error_size, "unknown failure");
    }
    return -1;
}

// What qpdf may decode of one stream, at most: a few kilobytes compressed
// twice can stand for gigabytes, which qpdf would read through and compress
// again, or hold whole.
constexpr size_t kMostStreamBytes = size_t(256) << 20;

// Counts what passes through it, and stops the stream past a limit.
class Counter : public Pipeline
{
public:
    explicit Counter(size_t most) : Pipeline("counter", nullptr), m_most(most) {}
    void write(unsigned char const *, size_t length) override
    {
        m_count += length;
        if (m_count > m_most) {
            m_over = true;
            throw std::length_error("the stream decodes to too much");
        }
    }
    void finish() override {}
    bool over() const { return m_over; }

private:
    size_t m_most;
    size_t m_count = 0;
    bool m_over = false;
};

// Whether the stream, decoded as qpdf decodes it, holds at most `most` bytes.
bool decodesWithin(QPDFObjectHandle stream, size_t most)
{
    Counter counter(most);
    try {
        stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true);
    } catch (const std::exception &) {
        if (counter.over())
            return false;
        throw;
    }
    return !counter.over();
}

// Whether qpdf, writing the document, decodes no stream into more than
// kMostStreamBytes: it decodes the streams of the older filters and of more
// than one filter, and every Flate stream when it compresses them again.
bool streamsAreBounded(ky_qpdf_document *doc, bool recompress)
{
    for (QPDFObjectHandle &object : doc->pdf.getAllObjects()) {
        if (!object.isStream())
            continue;
        QPDFObjectHandle filter = object.getDict().getKey("/Filter");
        if (filter.isNull())
            continue;
        const bool flateOnly = (filter.isName() && filter.getName() == "/FlateDecode")
            || (filter.isArray() && filter.getArrayNItems() == 1 && filter.getArrayItem(0).isName()
                && filter.getArrayItem(0).getName() == "/FlateDecode");
        if ((recompress || !flateOnly) && !decodesWithin(object, kMostStreamBytes))
            return false;
    }
    return true;
}

} // namespace

ky_qpdf_document *ky_qpdf_open(const unsigned char *data, size_t length, const char *password, char *error,
                               size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!data || !length) {
        report("ky_qpdf_open", error, error_size, "nothing to open");
        return nullptr;
    }
    auto doc = std::make_unique<ky_qpdf_document>();
    const int opened = guarded("ky_qpdf_open", error, error_size, [&] {
        // A damaged file is still read as well as qpdf can, without a line on
        // standard error for every fault it passes over.
        doc->pdf.setSuppressWarnings(true);
        doc->pdf.processMemoryFile("document", reinterpret_cast<const char *>(data), length,
                                   password && *password ? password : nullptr);
        return 0;
    });
    return opened == 0 ? doc.release() : nullptr;
}

void ky_qpdf_close(ky_qpdf_document *doc)
{
    delete doc;
}

int ky_qpdf_count_pages(ky_qpdf_document *doc)
{
    if (!doc)
        return -1;
    return guarded("ky_qpdf_count_pages", nullptr, 0, [&] { return int(doc->pdf.getAllPages().size()); });
}

int ky_qpdf_replace_picture(ky_qpdf_document *doc, int num, int gen, const unsigned char *jpeg, size_t length,
                            int width, int height)
{
    if (!doc || !jpeg || !length || width <= 0 || height <= 0)
        return -1;
    return guarded("ky_qpdf_replace_picture", nullptr, 0, [&] {
        QPDFObjectHandle picture = doc->pdf.getObjectByID(num, gen);
        if (!picture.isStream())
            return -1;
        QPDFObjectHandle dict = picture.getDict();
        for (const char *key : { "/DecodeParms", "/W", "/H", "/BPC" })
            dict.removeKey(key);
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        picture.replaceStreamData(std::string(reinterpret_cast<const char *>(jpeg), length),
                                  QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        return 0;
    });
}

namespace {

// An outline of a hostile file may loop or nest without end, and a form may
// list one field array under many fields: the walks below are bounded.
constexpr int kMaxOutlineEntries = 100000;
constexpr int kMaxFieldSteps = 100000;
constexpr int kMaxFieldDepth = 32;
constexpr long kMaxSweepSteps = 20000000;

// A form whose walk went past its bound.
struct EndlessForm : std::runtime_error
{
    EndlessForm()
        : std::runtime_error("the form lists more fields than it holds")
    {
    }
};

bool namesPageIn(QPDFObjectHandle dest, const PageSet &pages)
{
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return false;
    const QPDFObjectHandle page = dest.getArrayItem(0);
    return page.isIndirect() && pages.count(page.getObjGen()) > 0;
}

// Outline entries whose destination is a deleted page lose that destination,
// as the engine's deletion does; the entries themselves stay.
void forgetDeletedDestinations(QPDF &pdf, const PageSet &deleted)
{
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary())
        return;
    std::vector<QPDFObjectHandle> stack;
    QPDFObjectHandle first = outlines.getKey("/First");
    if (first.isDictionary())
        stack.push_back(first);
    int visited = 0;
    while (!stack.empty() && visited++ < kMaxOutlineEntries) {
        QPDFObjectHandle item = stack.back();
        stack.pop_back();
        QPDFObjectHandle next = item.getKey("/Next");
        QPDFObjectHandle child = item.getKey("/First");
        if (namesPageIn(item.getKey("/Dest"), deleted))
            item.removeKey("/Dest");
        QPDFObjectHandle action = item.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")
            && namesPageIn(action.getKey("/D"), deleted))
            item.removeKey("/A");
        if (next.isDictionary())
            stack.push_back(next);
        if (child.isDictionary())
            stack.push_back(child);
    }
}

// A named destination: its array, or the /D of its dictionary.
QPDFObjectHandle destinationOf(QPDFObjectHandle named)
{
    return named.isDictionary() ? named.getKey("/D") : named;
}

// Named destinations of a deleted page go: the engine cannot number a page
// that left the page tree, and would refuse the whole outline of a document
// whose entries go to a page by its name. Entries and links that named them
// stay, going nowhere.
void forgetDeletedNames(QPDF &pdf, const PageSet &deleted)
{
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle names = root.getKey("/Names");
    QPDFObjectHandle dests = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
    if (dests.isDictionary()) {
        QPDFNameTreeObjectHelper tree(dests, pdf);
        std::vector<std::string> gone;
        int visited = 0;
        for (auto entry = tree.begin(); entry != tree.end() && visited++ < kMaxOutlineEntries; ++entry) {
            if (namesPageIn(destinationOf(entry->second), deleted))
                gone.push_back(entry->first);
        }
        for (const std::string &name : gone)
            tree.remove(name);
    }
    // The older form: a dictionary of names in the catalog.
    QPDFObjectHandle byName = root.getKey("/Dests");
    if (byName.isDictionary()) {
        for (const std::string &name : byName.getKeys()) {
            if (namesPageIn(destinationOf(byName.getKey(name)), deleted))
                byName.removeKey(name);
        }
    }
}

bool listed(const PageSet &set, QPDFObjectHandle object)
{
    return object.isIndirect() && set.count(object.getObjGen()) > 0;
}

bool isGone(QPDFObjectHandle object, const Leftovers &left)
{
    return listed(left.pages, object) || listed(left.annots, object);
}

// A value that goes to a deleted page: a destination array, or a GoTo action
// with one.
bool leadsToGone(QPDFObjectHandle value, const Leftovers &left)
{
    if (namesPageIn(value, left.pages))
        return true;
    return value.isDictionary() && value.getKey("/S").isNameAndEquals("/GoTo")
        && namesPageIn(value.getKey("/D"), left.pages);
}

// A terminal field node that is a widget of a deleted page: one of its
// annotations, or a widget naming it as its page that no page kept lists.
bool isWidgetGone(QPDFObjectHandle node, const Leftovers &left)
{
    if (listed(left.annots, node))
        return true;
    return listed(left.pages, node.getKey("/P")) && !listed(left.kept, node);
}

// A button field whose value names a state none of its widgets left can show
// is left with nothing chosen.
void settleButtonValue(QPDFObjectHandle field, QPDFObjectHandle kids)
{
    QPDFObjectHandle value = field.getKey("/V");
    if (!value.isName() || value.getName() == "/Off")
        return;
    QPDFObjectHandle node = field;
    QPDFObjectHandle type = QPDFObjectHandle::newNull();
    for (int depth = 0; node.isDictionary() && depth <= kMaxFieldDepth && type.isNull(); ++depth) {
        type = node.getKey("/FT");
        node = node.getKey("/Parent");
    }
    if (!type.isNameAndEquals("/Btn"))
        return;
    for (int i = 0; i < kids.getArrayNItems(); ++i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        QPDFObjectHandle states = kid.isDictionary() ? kid.getKey("/AP") : QPDFObjectHandle::newNull();
        states = states.isDictionary() ? states.getKey("/N") : QPDFObjectHandle::newNull();
        if (states.isDictionary() && states.hasKey(value.getName()))
            return;
    }
    field.replaceKey("/V", QPDFObjectHandle::newName("/Off"));
}

// Takes the widgets of the deleted pages out of `fields`, and the fields they
// leave without widgets.
void pruneFields(QPDFObjectHandle fields, Leftovers &left, int depth, int *steps)
{
    if (depth > kMaxFieldDepth || !fields.isArray())
        return;
    for (int i = fields.getArrayNItems() - 1; i >= 0; --i) {
        QPDFObjectHandle field = fields.getArrayItem(i);
        if (++*steps > kMaxFieldSteps)
            throw EndlessForm();
        if (!field.isDictionary())
            continue;
        QPDFObjectHandle kids = field.getKey("/Kids");
        const int before = kids.isArray() ? kids.getArrayNItems() : 0;
        if (before > 0) {
            pruneFields(kids, left, depth + 1, steps);
            const int after = kids.getArrayNItems();
            if (after == before)
                continue;
            if (after > 0) {
                settleButtonValue(field, kids);
                continue;
            }
        } else if (!isWidgetGone(field, left)) {
            continue;
        }
        if (field.isIndirect())
            left.fields.insert(field.getObjGen());
        fields.eraseItem(i);
    }
}

void pruneForm(QPDF &pdf, Leftovers &left)
{
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return;
    int steps = 0;
    pruneFields(form.getKey("/Fields"), left, 0, &steps);
    QPDFObjectHandle order = form.getKey("/CO");
    if (!order.isArray())
        return;
    for (int i = order.getArrayNItems() - 1; i >= 0; --i) {
        if (listed(left.fields, order.getArrayItem(i)))
            order.eraseItem(i);
    }
}

// Every object reachable from the trailer, but through the deleted pages and
// their annotations, loses its references to them: a dictionary the entry
// that names one or goes to one (links, outline entries, actions, the opening
// view, a structure element's page), an array holds null in its place, as
// the engine's deletion does.
void sweep(QPDF &pdf, const Leftovers &left)
{
    std::vector<QPDFObjectHandle> stack{ pdf.getTrailer() };
    std::vector<bool> seen(pdf.getObjectCount() + 1);
    std::vector<std::string> goneKeys;
    std::vector<int> goneItems;
    long steps = 0;
    const auto follow = [&](QPDFObjectHandle &value) {
        if (value.isIndirect()) {
            const size_t id = size_t(value.getObjectID());
            if (id >= seen.size())
                seen.resize(id + 1);
            if (seen[id])
                return;
            seen[id] = true;
        }
        if (value.isDictionary() || value.isArray() || value.isStream())
            stack.push_back(value);
    };
    while (!stack.empty()) {
        QPDFObjectHandle object = stack.back();
        stack.pop_back();
        if (++steps > kMaxSweepSteps)
            throw std::runtime_error("the document holds more references than it can");
        if (object.isStream())
            object = object.getDict();
        if (object.isDictionary()) {
            goneKeys.clear();
            for (auto item : object.ditems()) {
                if (isGone(item.second, left) || leadsToGone(item.second, left))
                    goneKeys.push_back(item.first);
                else
                    follow(item.second);
            }
            for (const std::string &key : goneKeys)
                object.removeKey(key);
        } else if (object.isArray()) {
            goneItems.clear();
            int index = 0;
            for (QPDFObjectHandle value : object.aitems()) {
                if (isGone(value, left))
                    goneItems.push_back(index);
                else
                    follow(value);
                ++index;
            }
            for (int gone : goneItems)
                object.setArrayItem(gone, QPDFObjectHandle::newNull());
        }
    }
}

void collectAnnotations(std::vector<QPDFObjectHandle> &pages, int first, int last, Leftovers &left)
{
    for (int page = 0; page < int(pages.size()); ++page) {
        if (page >= first && page <= last)
            continue;
        QPDFObjectHandle annots = pages[size_t(page)].getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            if (annots.getArrayItem(i).isIndirect())
                left.kept.insert(annots.getArrayItem(i).getObjGen());
        }
    }
    for (int page = first; page <= last; ++page) {
        QPDFObjectHandle annots = pages[size_t(page)].getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle annot = annots.getArrayItem(i);
            if (annot.isIndirect() && !listed(left.kept, annot))
                left.annots.insert(annot.getObjGen());
        }
    }
}

// The annotations of the pages kept lose what names a deleted page or one of
// its annotations: a link's destination, an action that goes there, a page,
// the note a reply answers, a pop-up's parent.
void forgetOnPagesKept(std::vector<QPDFObjectHandle> &pages, int first, int last, const Leftovers &left)
{
    for (int page = 0; page < int(pages.size()); ++page) {
        if (page >= first && page <= last)
            continue;
        QPDFObjectHandle annots = pages[size_t(page)].getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle annot = annots.getArrayItem(i);
            if (!annot.isDictionary())
                continue;
            for (const char *key : { "/Dest", "/A", "/P", "/IRT", "/Parent", "/Popup" }) {
                QPDFObjectHandle value = annot.getKey(key);
                if (isGone(value, left) || leadsToGone(value, left))
                    annot.removeKey(key);
            }
            QPDFObjectHandle actions = annot.getKey("/AA");
            if (!actions.isDictionary())
                continue;
            for (const std::string &key : actions.getKeys()) {
                if (leadsToGone(actions.getKey(key), left))
                    actions.removeKey(key);
            }
        }
    }
}

} // namespace

int ky_qpdf_delete_pages(ky_qpdf_document *doc, int first, int last, int expected_pages, char *error,
                         size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!doc || first < 0 || last < first) {
        report("ky_qpdf_delete_pages", error, error_size, "no such pages");
        return -1;
    }
    return guarded("ky_qpdf_delete_pages", error, error_size, [&] {
        // A copy: the list qpdf hands out changes with every removal.
        std::vector<QPDFObjectHandle> pages = doc->pdf.getAllPages();
        const int count = int(pages.size());
        if ((expected_pages >= 0 && count != expected_pages) || last >= count) {
            report("ky_qpdf_delete_pages", error, error_size, "qpdf reads another page tree");
            return -1;
        }
        Leftovers left;
        for (int page = first; page <= last; ++page)
            left.pages.insert(pages[size_t(page)].getObjGen());
        collectAnnotations(pages, first, last, left);
        for (int page = last; page >= first; --page)
            doc->pdf.removePage(pages[size_t(page)]);

        forgetDeletedDestinations(doc->pdf, left.pages);
        forgetDeletedNames(doc->pdf, left.pages);
        try {
            pruneForm(doc->pdf, left);
        } catch (const EndlessForm &failure) {
            std::fprintf(stderr, "ky_qpdf_delete_pages: the form fields of deleted pages stay: %s\n",
                         failure.what());
        }
        // Links and actions of the pages kept, and the opening view.
        forgetOnPagesKept(pages, first, last, left);
        QPDFObjectHandle root = doc->pdf.getRoot();
        if (leadsToGone(root.getKey("/OpenAction"), left))
            root.removeKey("/OpenAction");
        // Anything else that keeps a deleted page is found as the file is
        // written (see writeWithObjectStreams): looking through every object
        // here would cost as much again as the write.
        doc->deleted = std::make_unique<Leftovers>(std::move(left));
        if (doc->pdf.anyWarnings()) {
            report("ky_qpdf_delete_pages", error, error_size, "the file is damaged");
            return -1;
        }
        return 0;
    });
}

int ky_qpdf_stamp_dates(ky_qpdf_document *doc, int64_t when)
{
    char pdfDate[64];
    char xmpDate[64];
    if (!doc || ky_save_date_texts(when, pdfDate, sizeof pdfDate, xmpDate, sizeof xmpDate) != 0)
        return -1;
    return guarded("ky_qpdf_stamp_dates", nullptr, 0, [&] {
        QPDFObjectHandle trailer = doc->pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = doc->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate));

        QPDFObjectHandle metadata = doc->pdf.getRoot().getKey("/Metadata");
        // Metadata that decodes to too much is left as it is.
        if (!metadata.isStream() || !decodesWithin(metadata, kMostStreamBytes))
            return 0;
        const std::shared_ptr<Buffer> xmp = metadata.getStreamData(qpdf_dl_generalized);
        size_t length = 0;
        char *dated = ky_save_xmp_with_dates(reinterpret_cast<const char *>(xmp->getBuffer()), xmp->getSize(),
                                             xmpDate, &length);
        if (!dated)
            return 0;
        // The packet stays readable as it is: metadata is not compressed.
        const std::string text(dated, length);
        std::free(dated);
        metadata.replaceStreamData(text, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        return 0;
    });
}

namespace {

// Whether the writer wrote one of the pages or annotations a deletion took out.
bool writesAny(QPDFWriter &writer, const Leftovers &left)
{
    for (const PageSet *set : { &left.pages, &left.annots }) {
        for (const QPDFObjGen &object : *set) {
            if (writer.getRenumberedObjGen(object).getObj() != 0)
                return true;
        }
    }
    return false;
}

// Writes the document with object streams; `recompress` compresses every
// Flate stream again at level 9 on the way.
int writeWithObjectStreams(ky_qpdf_document *doc, bool recompress, unsigned char **out, size_t *out_length,
                           char *error, size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!doc || !out || !out_length) {
        report("ky_qpdf_write_packed", error, error_size, "nothing to write");
        return -1;
    }
    *out = nullptr;
    *out_length = 0;
    return guarded("ky_qpdf_write_packed", error, error_size, [&] {
        // zlib's default level (-1) where speed matters more than the last bytes.
        Pl_Flate::setCompressionLevel(recompress ? 9 : -1);
        if (!streamsAreBounded(doc, recompress)) {
            report("ky_qpdf_write_packed", error, error_size, "a stream decodes to too much to pack");
            return -1;
        }
        auto writer = std::make_unique<QPDFWriter>(doc->pdf);
        const auto write = [&] {
            writer->setOutputMemory();
            writer->setObjectStreamMode(qpdf_o_generate);
            writer->setCompressStreams(true);
            writer->setRecompressFlate(recompress);
            writer->setPreserveEncryption(true);
            writer->write();
        };
        write();
        // A deleted page that something the deletion does not know of still
        // keeps (a structure element, a pop-up's parent...) was written with
        // all it holds: every reference to it goes, and the file is written
        // again without it.
        if (doc->deleted && writesAny(*writer, *doc->deleted)) {
            sweep(doc->pdf, *doc->deleted);
            writer = std::make_unique<QPDFWriter>(doc->pdf);
            write();
        }

        // A file qpdf had to mend may have been mended otherwise than the
        // engine did, so that the copy would not show what the user sees.
        if (doc->pdf.anyWarnings()) {
            report("ky_qpdf_write_packed", error, error_size, "the file is damaged");
            return -1;
        }
        const std::shared_ptr<Buffer> packed = writer->getBufferSharedPointer();
        const size_t size = packed ? packed->getSize() : 0;
        if (size == 0) {
            report("ky_qpdf_write_packed", error, error_size, "qpdf wrote nothing");
            return -1;
        }
        auto *bytes = static_cast<unsigned char *>(std::malloc(size));
        if (!bytes) {
            report("ky_qpdf_write_packed", error, error_size, "out of memory");
            return -1;
        }
        std::memcpy(bytes, packed->getBuffer(), size);
        *out = bytes;
        *out_length = size;
        return 0;
    });
}

} // namespace

int ky_qpdf_write_packed(ky_qpdf_document *doc, unsigned char **out, size_t *out_length, char *error,
                         size_t error_size)
{
    return writeWithObjectStreams(doc, true, out, out_length, error, error_size);
}

int ky_qpdf_write_object_streams(ky_qpdf_document *doc, unsigned char **out, size_t *out_length, char *error,
                                 size_t error_size)
{
    return writeWithObjectStreams(doc, false, out, out_length, error, error_size);
}
