#!/usr/bin/env python3
"""A stand-in for the SMS operator's gateway, for trying the SMS window by hand.

    python3 scripts/fake-sms-gateway.py --port 8088 --user gw --password gwsecret

Point the program at it in vexsms.ini (config folder), section [SETUP]:
BaseAddress=http://127.0.0.1:8088/

The account has a balance of 1000. A send accepts every number except those ending
in 9 ("号码无效"); delivery reports say the first accepted number received the message,
the second is still in transit and later ones failed (MK:0001); the first accepted
number replies "好的". Every request is printed.
"""
import argparse
import datetime
import hashlib
import http.server
import urllib.parse


def gateway_time(seconds_ago):
    t = datetime.datetime.now() - datetime.timedelta(seconds=seconds_ago)
    return t.strftime("%Y%m%d%H%M%S")


class Service:
    def __init__(self, user, digest):
        self.user = user
        self.digest = digest
        self.accepted = []  # (sequence number, mobile)
        self.balance = 1000

    def answer(self, path, query):
        if query.get("UserCode") != self.user or query.get("Password") != self.digest:
            return "登录失败"
        if path.endswith("getusersendcount.asp"):
            return str(self.balance)
        action = query.get("Action", "")
        lines = ["100"]
        if action == "send":
            for mobile in query.get("Mobiles", "").split(","):
                if mobile.endswith("9"):
                    lines.append("号码无效," + mobile)
                    continue
                self.accepted.append((7001 + len(self.accepted), mobile))
                self.balance -= 1
                lines.append("%d,%s" % self.accepted[-1])
        elif action == "report":
            for i, (seq, mobile) in enumerate(self.accepted):
                state = "2,DELIVRD" if i == 0 else ("1,null" if i == 1 else "3,MK:0001")
                lines.append("%d,0,%s,%s,%s" % (seq, mobile, state, gateway_time(60 - i)))
        elif action == "reply" and self.accepted:
            lines.append("0,%s,%s,好的" % (self.accepted[0][1], gateway_time(30)))
        return "\r\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8088)
    parser.add_argument("--user", default="gw")
    parser.add_argument("--password", default="gwsecret", help="the account password in clear")
    args = parser.parse_args()
    service = Service(args.user, hashlib.md5(args.password.encode("utf-8")).hexdigest())

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            body = service.answer(url.path, query).encode("utf-8")
            shown = dict(query, Password="***") if "Password" in query else query
            print(url.path, shown, "->", body.decode("utf-8").replace("\r\n", " | "), flush=True)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler).serve_forever()


if __name__ == "__main__":
    main()
