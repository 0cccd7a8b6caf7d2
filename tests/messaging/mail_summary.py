#!/usr/bin/python3
"""Prints what a mail reader sees of the messages named on the command line, as JSON:
headers, the tree of parts, the texts, inline pictures by content id and attachments."""
import email
import email.policy
import hashlib
import json
import sys


def tree(part):
    if part.is_multipart():
        return {"type": part.get_content_type(), "parts": [tree(p) for p in part.iter_parts()]}
    return {"type": part.get_content_type()}


def summary(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    out = {
        "subject": str(msg["subject"]),
        "from": str(msg["from"]),
        "to": str(msg["to"]) if msg["to"] is not None else "",
        "bcc": msg["bcc"] is not None,
        "date": msg["date"] is not None and msg["date"].datetime is not None,
        "messageId": str(msg["message-id"] or ""),
        "tree": tree(msg),
        "plain": "",
        "html": "",
        "inline": {},
        "attachments": {},
        "defects": len(msg.defects),
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        out["defects"] += len(part.defects)
        disposition = part.get_content_disposition()
        if disposition == "attachment":
            data = part.get_payload(decode=True)
            out["attachments"][part.get_filename()] = hashlib.md5(data).hexdigest()
        elif part["content-id"] is not None:
            data = part.get_payload(decode=True)
            out["inline"][str(part["content-id"]).strip("<>")] = [part.get_content_type(), hashlib.md5(data).hexdigest()]
        elif part.get_content_type() == "text/plain":
            out["plain"] = part.get_content()
        elif part.get_content_type() == "text/html":
            out["html"] = part.get_content()
    return out


print(json.dumps([summary(p) for p in sys.argv[1:]], ensure_ascii=False))
