"""The options both FTP peers take: where they listen, the folder they
serve and their one user."""
import argparse


def ftp_parser():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.21")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    return parser
