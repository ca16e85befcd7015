"""The faults buggy writers put into an XML part of a package whose container is
whole, each made by one function from a part's bytes: one fault of that kind,
placed near the middle of the part, or None when the part has no place for it.
The XML mender must mend every one of them."""

import re

# A text node holding something besides white space: ">" then text then "<".
TEXT = re.compile(rb">([^<>]*[^\s<>][^<>]*)<")
START_TAG = re.compile(rb"<([A-Za-z_][\w.-]*:[\w.-]+|[A-Za-z_][\w.-]*)((?:\s+[\w.:-]+\s*=\s*\"[^\"<]*\")*)\s*(/?)>")
ATTRIBUTE = re.compile(rb"\s([\w.:-]+)\s*=\s*\"([^\"<]*)\"")
END_PAIR = re.compile(rb"</([\w.:-]+)>(\s*)</([\w.:-]+)>")


def _middle_first(matches, data):
    """The matches ordered by their distance from the middle of the part."""
    middle = len(data) // 2
    return sorted(matches, key=lambda m: abs(m.start() - middle))


def _in_text(data, insert):
    """insert put inside the text node nearest the middle, before its first
    character that is not space (never inside a reference or a character);
    a part without text gets it between two tags."""
    for m in _middle_first(list(TEXT.finditer(data)), data):
        text = m.group(1)
        at = m.start(1) + next(i for i, c in enumerate(text) if not chr(c).isspace())
        return data[:at] + insert + data[at:]
    tags = _middle_first(list(re.finditer(rb"><", data)), data)
    if not tags:
        return None
    at = tags[0].start() + 1
    return data[:at] + insert + data[at:]


def _attribute(data, choose):
    """The first attribute (in order from the middle) that choose(element,
    attribute name) accepts: (match of its tag, match of the attribute), or None."""
    for tag in _middle_first(list(START_TAG.finditer(data)), data):
        for attribute in ATTRIBUTE.finditer(tag.group(2)):
            if choose(tag.group(1), attribute.group(1)):
                return tag, attribute
    return None


# Elements whose draw:name only labels them; other draw:names (markers,
# gradients, dashes) are what styles refer to.
LABELLED = (b"draw:frame", b"draw:page", b"draw:custom-shape", b"draw:rect", b"draw:ellipse", b"draw:g")


def _shown_name(element, name):
    """A name that only labels something: changing it costs no text and no style."""
    return (name.endswith(b":display-name") or name == b"table:name" or
            (name == b"draw:name" and element in LABELLED))


def _any_plain(element, name):
    return not name.startswith(b"xmlns") and name != b"office:version"


def ampersand(data):
    return _in_text(data, b" fish & chips ")


def less_than_in_text(data):
    return _in_text(data, b" 1 < 2 ")


def less_than_in_value(data):
    found = _attribute(data, _shown_name)
    if not found:
        return None
    tag, attribute = found
    at = tag.start(2) + attribute.start(2)
    return data[:at] + b"<" + data[at:]


def control_character(data):
    return _in_text(data, b"\x00")


def forbidden_reference(data):
    return _in_text(data, b"&#1;")


def not_utf8(data):
    return _in_text(data, b"caf\xe9 ")


def html_entity(data):
    return _in_text(data, b"&nbsp;&eacute;")


def duplicate_attribute(data):
    found = _attribute(data, _any_plain)
    if not found:
        return None
    tag, attribute = found
    at = tag.start(2) + attribute.end()
    return data[:at] + b" " + attribute.group(0).strip() + data[at:]


def unclosed_value(data):
    """The closing quote of a tag's last attribute value lost."""
    for tag in _middle_first(list(START_TAG.finditer(data)), data):
        if tag.group(2) and not tag.group(3) and tag.group(2).endswith(b'"'):
            at = tag.end(2) - 1
            return data[:at] + data[at + 1:]
    return None


def wrong_end_tag(data):
    """An end tag lost before another: the next one closes the wrong element."""
    pairs = [m for m in END_PAIR.finditer(data) if m.group(1) != m.group(3)]
    for m in _middle_first(pairs, data):
        return data[:m.start()] + data[m.start(2):]
    return None


def stray_end_tag(data):
    return _in_text(data, b"</text:bogus>")


def open_at_end(data):
    """The root's end tag lost (and the one before it, when it ends there too)."""
    end = data.rstrip()
    last = end.rfind(b"</")
    if last < 0 or not end.endswith(b">"):
        return None
    return end[:last]


def after_root(data):
    return data.rstrip() + b"\ntrailing text <x>after</x> the root\n"


def second_declaration(data):
    first = START_TAG.search(data)
    if not first:
        return None
    return data[:first.end()] + b'<?xml version="1.0" encoding="UTF-8"?>' + data[first.end():]


def undeclared_prefix(data):
    """The declaration of a prefix the part uses most, after its root's own, removed."""
    root = START_TAG.search(data)
    if not root:
        return None
    declarations = re.findall(rb'\sxmlns:([\w.-]+)="[^"]*"', root.group(0))
    counts = sorted(((data.count(b"<" + p + b":") + data.count(b" " + p + b":"), p) for p in declarations),
                    reverse=True)
    root_prefix = root.group(1).split(b":")[0]
    for count, prefix in counts:
        if count > 1 and prefix != root_prefix:
            declaration = re.search(rb'\sxmlns:' + re.escape(prefix) + rb'="[^"]*"', root.group(0))
            start = root.start() + declaration.start()
            return data[:start] + data[root.start() + declaration.end():]
    return None


KINDS = {
    "ampersand": ampersand,
    "less-than-in-text": less_than_in_text,
    "less-than-in-value": less_than_in_value,
    "control-character": control_character,
    "forbidden-reference": forbidden_reference,
    "not-utf8": not_utf8,
    "html-entity": html_entity,
    "duplicate-attribute": duplicate_attribute,
    "unclosed-value": unclosed_value,
    "wrong-end-tag": wrong_end_tag,
    "stray-end-tag": stray_end_tag,
    "open-at-end": open_at_end,
    "after-root": after_root,
    "second-declaration": second_declaration,
    "undeclared-prefix": undeclared_prefix,
}
