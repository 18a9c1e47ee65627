#!/usr/bin/python3
"""An RFC 3161 timestamp authority for tests, on 127.0.0.1 and a free port.

Usage: tsa_server.py MODE PKI_DIR [CAPTURE_FILE]
Prints the port on the first line of standard output, then serves until killed.
Replies are made by `openssl ts -reply` with the TSA certificate in PKI_DIR.

Modes: ok, capture (also writes each raw request to CAPTURE_FILE), status500,
truncated, wrongimprint, hugelength, nolength, rejected, hold (replies, then
keeps the connection open), silent (never replies).
"""
import os
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

MODE = sys.argv[1]
PKI = sys.argv[2]
CAPTURE = sys.argv[3] if len(sys.argv) > 3 else None
LOCK = threading.Lock()


def read_request(sock):
    data = b""
    sock.settimeout(5)
    while True:
        for sep in (b"\r\n\r\n", b"\n\n"):
            at = data.find(sep)
            if at >= 0:
                head, body = data[:at], data[at + len(sep):]
                length = 0
                for line in head.split(b"\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":", 1)[1].strip())
                while len(body) < length:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    body += chunk
                    data += chunk
                # Collect whatever else the client sends right after the body.
                sock.settimeout(0.3)
                try:
                    while True:
                        chunk = sock.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                except socket.timeout:
                    pass
                return data, body[:length]
        chunk = sock.recv(4096)
        if not chunk:
            return data, b""
        data += chunk


def make_reply(query):
    if MODE == "wrongimprint" and len(query) >= 56:
        query = query[:24] + bytes(b ^ 0xFF for b in query[24:56]) + query[56:]
    with tempfile.TemporaryDirectory() as work:
        qfile = os.path.join(work, "q.tsq")
        rfile = os.path.join(work, "r.tsr")
        with open(qfile, "wb") as f:
            f.write(query)
        with LOCK:
            subprocess.run(["openssl", "ts", "-reply", "-config", os.path.join(PKI, "tsa.cnf"),
                            "-queryfile", qfile, "-out", rfile], cwd=PKI, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(rfile, "rb") as f:
            return f.read()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        raw, query = read_request(sock)
        if CAPTURE:
            with open(CAPTURE, "wb") as f:
                f.write(raw)
        if MODE == "silent":
            time.sleep(30)
            return
        if MODE == "status500":
            sock.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror")
            return
        if MODE == "rejected":
            body = bytes([0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x02])
        else:
            body = make_reply(query)
        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/timestamp-reply\r\n"
        if MODE == "truncated":
            sock.sendall(head + b"Content-Length: %d\r\n\r\n" % len(body) + body[: len(body) // 2])
            return
        if MODE == "hugelength":
            sock.sendall(head + b"Content-Length: 4294967295\r\n\r\n" + body)
            return
        if MODE == "nolength":
            sock.sendall(head + b"\r\n" + body)
            return
        sock.sendall(head + b"Content-Length: %d\r\n\r\n" % len(body) + body)
        if MODE == "hold":
            time.sleep(8)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
