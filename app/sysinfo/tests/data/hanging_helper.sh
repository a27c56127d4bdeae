#!/bin/sh
# Stands for a facts helper that never answers.
exec sleep 60
