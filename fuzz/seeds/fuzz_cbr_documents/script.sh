#!/bin/sh
echo "a script with a line long enough to pass the minimum"
