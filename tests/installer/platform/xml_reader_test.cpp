/*
 * Feeds in-memory documents to readXmlDocument and checks either the elements it reports or the
 * error it returns. Both tables go through elements(), which flattens the callback's elements into
 * one string, so a case comes down to comparing text. Well-formed documents must give that string
 * exactly; malformed ones must fail with a text that begins with "xml: " and contains the case's
 * fragment. The other helpers build inputs that are awkward as literals: ASCII widened to two-byte
 * units in either byte order, and elements nested to a chosen depth.
 */
#include "installer/platform/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace dx {
namespace {

// The elements the reader hands over, one line each: depth, {namespace}name, then each attribute
// as {namespace}name=value.
Result<std::string> elements(std::string_view document) {
    std::string out;
    Status read = readXmlDocument(document, [&](const XmlElement& element) {
        out += std::to_string(element.depth) + " ";
        // No braces are written for an empty namespace, so an expected line such as "1 x" also
        // asserts that xmlns="" took the default namespace away.
        if (!element.namespaceUri.empty())
            out += "{" + element.namespaceUri + "}";
        out += element.localName;
        // Attributes are written in the order the reader gives them, so the expected strings pin
        // that order too. Namespace declarations must not turn up here: the root in the
        // "namespaces" case has two and its line shows none.
        for (const XmlAttribute& attribute : element.attributes) {
            out += " ";
            if (!attribute.namespaceUri.empty())
                out += "{" + attribute.namespaceUri + "}";
            out += attribute.localName + "=" + attribute.value;
        }
        out += "\n";
    });
    // An error found after some elements were already handed over drops their lines; the caller
    // gets the error alone.
    if (!read)
        return fail(std::move(read.error()));
    return out;
}

// Puts a zero byte before each character (big endian) or after it (little endian), so "<" becomes
// 00 3C or 3C 00. This is right for ASCII input only. No byte order mark is added; a case that
// needs one puts it in front.
std::string utf16(std::string_view ascii, bool bigEndian) {
    std::string out;
    for (const char c : ascii)
        out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    return out;
}

// `depth` elements, each inside the one before, and the lines `elements` gives for them.
std::string nested(size_t depth) {
    std::string open, close;
    // All start tags come before all end tags, so nested(2) is <e><e></e></e> and the depths
    // reported run from 0 to depth - 1.
    for (size_t i = 0; i < depth; ++i) {
        open += "<e>";
        close += "</e>";
    }
    return open + close;
}

std::string nestedLines(size_t depth) {
    std::string lines;
    for (size_t i = 0; i < depth; ++i)
        lines += std::to_string(i) + " e\n";
    return lines;
}

TEST(XmlReaderTest, WellFormedDocuments) {
    struct Case {
        std::string name;
        std::string document;
        std::string elements;
    };
    // Whatever the document's encoding, the expected values are UTF-8. Byte 80 shows that the
    // declared encoding is honoured: as ISO-8859-1 it is U+0080 and comes out as C2 80, as
    // windows-1252 it is the euro sign and comes out as E2 82 AC.
    const Case cases[] = {
        {"empty root", "<Game/>", "0 Game\n"},
        {"declaration, mark, comments and instructions around the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes' ?>\n<!-- a -->"
         "<?pi data?>\n<Game a = 'x' >t<!---->x</Game >\n<!-- end --><?pi?>\n",
         "0 Game a=x\n"},
        {"line ends inside the declaration", "<?xml\r\nversion='1.0'\r\n?>\r\n<G/>", "0 G\n"},
        {"references", "<G a=\"&lt;&amp;&#65;&#x42;&#x1F600;&quot;&apos;&gt;\">&lt;&#9;</G>",
         "0 G a=<&AB\xF0\x9F\x98\x80\"'>\n"},
        // Blanks in a value become spaces ("\r\n" first becoming one line end); a character
        // reference keeps its character.
        {"value blanks", "<G a=\"x\ty\r\nz\rw\" b='1&#10;2'/>", "0 G a=x y z w b=1\n2\n"},
        {"namespaces",
         "<p:Game xmlns:p=\"urn:p\" xmlns=\"urn:d\"><Identity p:Name=\"n\" Name=\"m\" "
         "xml:lang=\"tr\"/><x xmlns=\"\"/></p:Game>",
         "0 {urn:p}Game\n1 {urn:d}Identity {urn:p}Name=n Name=m "
         "{http://www.w3.org/XML/1998/namespace}lang=tr\n1 x\n"},
        {"a prefix declared again inside",
         "<a:r xmlns:a=\"urn:1\"><a:c xmlns:a=\"urn:2\"/><a:c/></a:r>",
         "0 {urn:1}r\n1 {urn:2}c\n1 {urn:1}c\n"},
        // Bindings end with the element that made them, also those of an element with content.
        {"bindings back after an element's end",
         "<r xmlns='urn:1' xmlns:a='urn:a'><c xmlns='urn:2' xmlns:a='urn:b'><a:d/><e/></c>"
         "<d a:x='1'/></r>",
         "0 {urn:1}r\n1 {urn:2}c\n2 {urn:b}d\n2 {urn:2}e\n1 {urn:1}d {urn:a}x=1\n"},
        {"text, CDATA and a lone ]]", "<G>a]]b<![CDATA[<x>&]]>]</G>", "0 G\n"},
        {"UTF-16 little endian with a mark",
         "\xFF\xFE" + utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><G a=\"1\"/>", false),
         "0 G a=1\n"},
        {"UTF-16 big endian without a mark", utf16("<G a=\"1\"/>", true), "0 G a=1\n"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><G a=\"\xE7\x80\"/>",
         "0 G a=\xC3\xA7\xC2\x80\n"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><G a='\x80\xFD'/>",
         "0 G a=\xE2\x82\xAC\xC3\xBD\n"},
        {"names beyond ASCII", "<\xC3\x87:\xD7\x90 xmlns:\xC3\x87='u'/>", "0 {u}\xD7\x90\n"},
        {"256 levels", nested(256), nestedLines(256)},
    };
    for (const Case& c : cases) {
        // A document that fails to read ends the test, as there is no value to compare; a mere
        // mismatch lets the later cases run.
        const Result<std::string> read = elements(c.document);
        ASSERT_TRUE(read) << c.name << ": " << read.error().text();
        EXPECT_EQ(*read, c.elements) << c.name;
    }
}

TEST(XmlReaderTest, DocumentsThatAreNotWellFormed) {
    struct Case {
        std::string document;
        std::string reason;  // a part of the error text
    };
    // Several cases sit just past a limit. 1114112 is 0x110000, one above the last Unicode code
    // point; the reference of twenty nines does not fit in 64 bits, so a parser that let it wrap
    // could mistake it for a valid character; and nested(257) is one level deeper than the case
    // that loads. Inputs holding a zero byte give their length, since a plain literal would end
    // there: <G>, the zero and </G> make 8 bytes.
    const Case cases[] = {
        {"", "xml: kök öğe yok"},
        {"<?xml version=\"1.0\"?>", "xml: kök öğe yok"},
        {"\xEF\xBB\xBF<!-- only --> ", "xml: kök öğe yok"},
        {"text<G/>", "kök öğeden önce"},
        {"<G/><H/>", "kök öğeden sonra içerik"},
        {"<G/>text", "kök öğeden sonra içerik"},
        {"<G><H></G>", "bitiş etiketi </G>, beklenen </H>"},
        {"<G>", "kapanmamış öğe <G>"},
        {"<G></G", "bitiş etiketi kapanmıyor"},
        {"<G a='1'", "başlangıç etiketi kapanmıyor"},
        {"<G a='1'b='2'/>", "öznitelik adı hatalı"},
        {"<G a/>", "öznitelikte \"=\" yok"},
        {"<G a=1/>", "tırnak içinde değil"},
        {"<G a='<'/>", "öznitelik değerinde \"<\""},
        {"<G a='x/>", "öznitelik değeri kapanmıyor"},
        {"<G a='1' a=\"2\"/>", "iki kez yazılmış: a"},
        {"<G xmlns:a='u' xmlns:b='u' a:x='1' b:x='2'/>", "aynı ad alanında"},
        {"<p:G/>", "tanımsız ön ek: p"},
        {"<G p:a='1'/>", "tanımsız ön ek: p"},
        {"<G><a xmlns:p='u'></a><p:b/></G>", "tanımsız ön ek: p"},
        {"<xmlns:G/>", "tanımsız ön ek: xmlns"},
        {"<G xmlns:p=''/>", "ad alanı bildirimi hatalı"},
        {"<G xmlns:xml='urn:x'/>", "ad alanı bildirimi hatalı"},
        {"<G xmlns:xmlns='urn:x'/>", "ad alanı bildirimi hatalı"},
        {"<1G/>", "öğe adı hatalı"},
        {"<a:b:c/>", "öğe adı hatalı"},
        {"<a:1/>", "öğe adı hatalı"},
        {"<G>&nbsp;</G>", "tanımsız varlık &nbsp;"},
        {"<G>&amp</G>", "varlık başvurusu hatalı"},
        {"<G>&#0;</G>", "karakter başvurusu hatalı"},
        {"<G>&#xD800;</G>", "karakter başvurusu hatalı"},
        {"<G>&#1114112;</G>", "karakter başvurusu hatalı"},
        {"<G>&#99999999999999999999;</G>", "karakter başvurusu hatalı"},
        {"<G>&#x;</G>", "karakter başvurusu hatalı"},
        {"<G>&#12a;</G>", "karakter başvurusu hatalı"},
        {"<G>a]]>b</G>", "metinde \"]]>\""},
        {"<G><!-- a -- b --></G>", "yorumda \"--\""},
        {"<G><!-- a ---></G>", "yorumda \"--\""},
        {"<G><!-- open", "kapanmamış yorum"},
        {"<G><![CDATA[x</G>", "kapanmamış CDATA"},
        {"<G><!ELEMENT x></G>", "beklenmeyen bildirim"},
        {"<G><?pi</G>", "kapanmamış işleme yönergesi"},
        {"<G><?a:b?></G>", "işleme yönergesinin adı"},
        {"<G><?pi?x?></G>", "işleme yönergesinin adı"},
        {"<!DOCTYPE G [<!ENTITY a \"b\">]><G>&a;</G>", "belge türü bildirimi"},
        {" <?xml version='1.0'?><G/>", "XML bildirimi yalnız belgenin başında"},
        {"<G><?XML version='1.0'?></G>", "XML bildirimi yalnız belgenin başında"},
        {"<?xml version='2.0'?><G/>", "sürüm"},
        {"<?xml encoding='utf-8' version='1.0'?><G/>", "sürüm"},
        {"<?xml version='1.0' standalone='maybe'?><G/>", "XML bildirimi hatalı"},
        {"<?xml version='1.0'><G/>", "XML bildirimi hatalı"},
        {"<?xml version='1.0' encoding='1x'?><G/>", "kodlama adı"},
        {"<?xml version='1.0' encoding='ebcdic-cp-us'?><G/>",
         "desteklenmeyen kodlama \"ebcdic-cp-us\""},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='iso-8859-1'?><G/>",
         "bildirilen kodlama belgenin kodlaması değil"},
        {"\xFF\xFE" + utf16("<?xml version='1.0' encoding='utf-8'?><G/>", false),
         "bildirilen kodlama belgenin kodlaması değil"},
        {"\xFF\xFE" + utf16("<G/>", false) + "x", "son karakteri eksik"},
        {"\xFF\xFE" + utf16("<G>", false) + std::string("\x00\xD8", 2) + utf16("</G>", false),
         "eşsiz vekil"},
        {"<?xml version='1.0' encoding='us-ascii'?><G a='\xC3\xA7'/>", "ASCII olmayan"},
        {"<?xml version='1.0' encoding='windows-1252'?><G a='\x81'/>", "tanımsız bayt"},
        {"<G>\xC3</G>", "geçersiz UTF-8"},
        {"<G>\xED\xA0\x80</G>", "geçersiz UTF-8"},
        {std::string("<G>\0</G>", 8), "izin verilmeyen karakter"},
        {"<G>\n\x01</G>", "satır 2: izin verilmeyen karakter"},
        {"<G>\xEF\xBF\xBE</G>", "izin verilmeyen karakter"},
        {"<G>\r\n\r\n<H></G>", "satır 3: bitiş etiketi"},
        {nested(257), "256 düzeyden derin"},
    };
    for (const Case& c : cases) {
        const Result<std::string> read = elements(c.document);
        // An accepted document stops the test, because the checks below need an error to look at.
        ASSERT_FALSE(read) << c.document;
        // The prefix is required at the start for each case, while the reason may stand anywhere
        // after it, for instance behind a line number.
        EXPECT_TRUE(read.error().text().starts_with("xml: ")) << read.error().text();
        EXPECT_NE(read.error().text().find(c.reason), std::string::npos)
            << c.document << "\n  gave: " << read.error().text();
    }
}

}  // namespace
}  // namespace dx
